// SPDX-License-Identifier: MIT
#include "platform/portal/PortalRequest.h"

#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <atomic>

// Carries one portal call from sending to its single outcome over D-Bus, without blocking. send()
// subscribes to the predicted request path, then makes the call; its reply and the Response signal
// arrive separately and in either order. m_done is the state they share: whichever settles the
// request first sets it, and the other then does nothing. An instance is good for one send(),
// since it schedules its own deletion once settled.
Q_LOGGING_CATEGORY(lcPortal, "dictra.portal", QtInfoMsg)

namespace dictra::portal {
namespace {

constexpr auto kRequestInterface = "org.freedesktop.portal.Request";
// A method call answers at once (the dialog is a separate Response); the bus may be busy.
constexpr int kCallTimeoutMs = 10000;

} // namespace

QString objectPathText(const QVariant& value)
{
    // The exact type check keeps this branch for real object paths; everything else, plain strings
    // included, goes through toString().
    if (value.canConvert<QDBusObjectPath>() && value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

PortalRequest::PortalRequest(const QDBusConnection& bus, QObject* parent) : QObject(parent), m_bus(bus) {}

PortalRequest::~PortalRequest()
{
    // The path is empty until send() has run, and then there is no subscription to remove.
    if (!m_path.isEmpty())
        m_bus.disconnect(QLatin1String(kService), m_path, QLatin1String(kRequestInterface), QStringLiteral("Response"),
                         this, SLOT(onResponse(uint, QVariantMap)));
}

QString PortalRequest::newToken()
{
    // Atomic, so calls from several threads still get different numbers; the first token is
    // "dictradesk1".
    static std::atomic<unsigned> counter{0};
    return QStringLiteral("dictradesk%1").arg(++counter);
}

void PortalRequest::send(const QString& interface, const QString& method, QList<QVariant> arguments)
{
    const QString token = newToken();
    // The options map is taken off the end, extended and put back, so the other arguments keep
    // their places. An empty list is treated as a call with no options of its own.
    QVariantMap options = arguments.isEmpty() ? QVariantMap() : arguments.takeLast().toMap();
    options.insert(QStringLiteral("handle_token"), token);
    arguments << options;

    // The portal builds the path from the caller's unique name without its colon and with dots as
    // underscores: ":1.42" becomes "1_42", so the first request listens at
    // .../request/1_42/dictradesk1.
    QString sender = m_bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    listenAt(QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token));

    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kObjectPath), interface, method);
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    // With this object as context and parent, the handler cannot run after the request is
    // destroyed.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, method](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *done;
        if (reply.isError()) {
            qCInfo(lcPortal).noquote() << method << "failed:" << reply.error().message();
            // The Response may already have settled the request while its deletion is still
            // pending; a late error must not add a second outcome.
            if (!m_done) {
                m_done = true;
                emit failed(reply.error().message());
                deleteLater();
            }
            return;
        }
        // Older portals derive the path differently: follow the one they name.
        const QString path = reply.value().path();
        if (!m_done && path != m_path)
            listenAt(path);
    });
}

void PortalRequest::listenAt(const QString& path)
{
    // The old subscription goes first, so that only one path is listened to and the destructor has
    // just m_path to undo.
    if (!m_path.isEmpty())
        m_bus.disconnect(QLatin1String(kService), m_path, QLatin1String(kRequestInterface), QStringLiteral("Response"),
                         this, SLOT(onResponse(uint, QVariantMap)));
    m_path = path;
    m_bus.connect(QLatin1String(kService), m_path, QLatin1String(kRequestInterface), QStringLiteral("Response"), this,
                  SLOT(onResponse(uint, QVariantMap)));
}

void PortalRequest::onResponse(uint response, const QVariantMap& results)
{
    // deleteLater() acts only when control returns to the event loop, so a further signal can
    // still get here and must be ignored.
    if (m_done)
        return;
    m_done = true;
    // Values above 2 have no enumerator, so a 3, for example, is reported as other.
    emit responded(response <= 2 ? static_cast<Response>(response) : Response::other, results);
    deleteLater();
}

} // namespace dictra::portal
