// SPDX-License-Identifier: MIT
#include "SecretServiceProbe.h"

#include "SecretServiceUnlock.h"
#include "platform/secrets/keychain/KeychainLog.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QLoggingCategory>

namespace dictra {
namespace {

// Finds out over the session bus whether the Secret Service is missing or its default collection
// is locked. check() starts one deadline, and each blocking call gets only the time still left on
// it, so the calls share the limit instead of each having it in full. The name queries run first,
// and only for lockedOrMissing; then the collection's Locked property is read. Once the time is
// spent, callWithin() makes up a Timeout error reply without using the bus, and it is handled like
// any other failed call.
QDBusMessage callWithin(const QDBusMessage& message, const QDeadlineTimer& deadline)
{
    const qint64 left = deadline.remainingTime();
    if (left <= 0)
        return message.createErrorReply(QDBusError::Timeout, QStringLiteral("No time left"));
    return QDBusConnection::sessionBus().call(message, QDBus::Block, static_cast<int>(left));
}

// Nobody owns the name and the bus cannot start a service for it.
bool isMissing(const QString& service, const QDeadlineTimer& deadline)
{
    if (!QDBusConnection::sessionBus().isConnected())
        return true;
    const QString busName = QStringLiteral("org.freedesktop.DBus");
    const QString busPath = QStringLiteral("/org/freedesktop/DBus");
    const QDBusMessage owner = callWithin(
        QDBusMessage::createMethodCall(busName, busPath, busName, QStringLiteral("NameHasOwner")) << service, deadline);
    if (owner.type() == QDBusMessage::ReplyMessage && owner.arguments().value(0).toBool())
        return false;
    // A service without an owner may still be one the bus can start on demand. A failed query
    // gives false, so on a live connection only a reply that lacks the name counts as missing.
    const QDBusMessage names = callWithin(
        QDBusMessage::createMethodCall(busName, busPath, busName, QStringLiteral("ListActivatableNames")), deadline);
    return names.type() == QDBusMessage::ReplyMessage && !names.arguments().value(0).toStringList().contains(service);
}

} // namespace

SecretStore::Status SecretServiceProbe::check(std::chrono::milliseconds limit, Question question)
{
    const QDeadlineTimer timeout(std::chrono::duration_cast<std::chrono::milliseconds>(limit));
    const QString service = QString::fromLatin1(SecretServiceUnlock::kService);
    if (question == Question::lockedOrMissing && isMissing(service, timeout))
        return SecretStore::Status::unavailable;

    const QDBusMessage locked = callWithin(
        QDBusMessage::createMethodCall(service, QString::fromLatin1(SecretServiceUnlock::kDefaultCollection),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"))
            << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked"),
        timeout);
    if (locked.type() != QDBusMessage::ReplyMessage) {
        qCDebug(lcSecrets) << "Could not ask whether the default collection is locked:" << locked.errorName();
        return SecretStore::Status::ok;
    }
    // Properties.Get wraps its result in a variant, hence the second unpacking. A reply without a
    // usable value turns into false here, and so into ok.
    const QVariant value = locked.arguments().value(0).value<QDBusVariant>().variant();
    return value.toBool() ? SecretStore::Status::locked : SecretStore::Status::ok;
}

} // namespace dictra
