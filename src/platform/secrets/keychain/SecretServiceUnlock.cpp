// SPDX-License-Identifier: MIT
#include "SecretServiceUnlock.h"

#include "platform/secrets/keychain/KeychainLog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

namespace dictra {
namespace {

// Runs the unlocking of the default collection as a chain of asynchronous D-Bus steps. request()
// sends Unlock; onUnlockReplied() either ends the request or subscribes to the prompt's Completed
// signal and then calls Prompt. The user's answer arrives in onPromptCompleted(), while
// onPromptReplied() matters only when the Prompt call fails. Every ending goes through finish(),
// and a Prompt error or Completed signal that arrives while m_busy is false is ignored.
constexpr auto kServiceInterface = "org.freedesktop.Secret.Service";
constexpr auto kPromptInterface = "org.freedesktop.Secret.Prompt";
// The user may take a while to type the password.
constexpr int kPromptTimeoutMs = 10 * 60 * 1000;
constexpr int kCallTimeoutMs = 25 * 1000;

} // namespace

SecretServiceUnlock::SecretServiceUnlock(QObject* parent) : QObject(parent) {}

void SecretServiceUnlock::request()
{
    if (m_busy)
        return;
    m_busy = true;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QStringLiteral("/org/freedesktop/secrets"),
                                       QString::fromLatin1(kServiceInterface), QStringLiteral("Unlock"));
    call << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(QString::fromLatin1(kDefaultCollection))});
    // The watcher is a child of this object, so it goes too if the object is destroyed before the
    // reply comes.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &SecretServiceUnlock::onUnlockReplied);
}

void SecretServiceUnlock::onUnlockReplied(QDBusPendingCallWatcher* watcher)
{
    // Deleted later because this slot runs inside the watcher's own signal, and the watcher is
    // still read below.
    watcher->deleteLater();
    const QDBusPendingReply<QList<QDBusObjectPath>, QDBusObjectPath> reply = *watcher;
    if (reply.isError()) {
        finish(Outcome::unavailable, reply.error().message());
        return;
    }
    // Argument 0 lists the objects unlocked at once, argument 1 is the prompt to show; "/" is the
    // D-Bus way of saying there is none.
    const QString prompt = reply.argumentAt<1>().path();
    if (prompt.isEmpty() || prompt == QStringLiteral("/")) {
        // Unlocked without a prompt (or it was not locked at all).
        finish(Outcome::unlocked, {});
        return;
    }
    m_promptPath = prompt;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Subscribed before Prompt is sent, so that a quick Completed cannot slip by unheard.
    bus.connect(QString::fromLatin1(kService), m_promptPath, QString::fromLatin1(kPromptInterface),
                QStringLiteral("Completed"), this, SLOT(onPromptCompleted(bool, QDBusVariant)));
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), m_promptPath,
                                                       QString::fromLatin1(kPromptInterface), QStringLiteral("Prompt"));
    call << QString(); // no parent window id
    auto* promptWatcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kPromptTimeoutMs), this);
    connect(promptWatcher, &QDBusPendingCallWatcher::finished, this, &SecretServiceUnlock::onPromptReplied);
}

void SecretServiceUnlock::onPromptReplied(QDBusPendingCallWatcher* watcher)
{
    watcher->deleteLater();
    // Prompt() returns at once; the answer comes with Completed.
    if (watcher->isError() && m_busy)
        finish(Outcome::unavailable, watcher->error().message());
}

void SecretServiceUnlock::onPromptCompleted(bool dismissed, const QDBusVariant& result)
{
    Q_UNUSED(result);
    if (m_busy)
        finish(dismissed ? Outcome::dismissed : Outcome::unlocked, {});
}

void SecretServiceUnlock::finish(Outcome outcome, const QString& detail)
{
    disconnectPrompt();
    // Cleared before the signal goes out, so that a slot of finished() can call request() again
    // and start a new request.
    m_busy = false;
    qCInfo(lcSecrets) << "Keyring unlock request ended:" << outcome << detail;
    emit finished(outcome, detail);
}

void SecretServiceUnlock::disconnectPrompt()
{
    if (m_promptPath.isEmpty())
        return;
    // The arguments must be the same as in connect() for the subscription to be found, so the path
    // is cleared only afterwards.
    QDBusConnection::sessionBus().disconnect(QString::fromLatin1(kService), m_promptPath,
                                             QString::fromLatin1(kPromptInterface), QStringLiteral("Completed"), this,
                                             SLOT(onPromptCompleted(bool, QDBusVariant)));
    m_promptPath.clear();
}

} // namespace dictra
