// SPDX-License-Identifier: MIT
#include "platform/notifications/dbus/DbusNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QVariantMap>

// Logs a message, then sends it to the desktop's notification service over D-Bus without waiting
// for the answer. The reply arrives later through the event loop and becomes delivered or failed.
// With no session bus, failed is emitted before notify returns, so connect first.
Q_LOGGING_CATEGORY(lcNotifications, "dictra.notifications", QtInfoMsg)

namespace dictra {

DbusNotifier::DbusNotifier(QString appName, QString iconName, QObject* parent)
    : QObject(parent), m_appName(std::move(appName)), m_iconName(std::move(iconName))
{}

void DbusNotifier::notify(const QString& summary, const QString& body)
{
    qCInfo(lcNotifications).noquote() << "Notification:" << summary << "-" << body;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        emit failed(QStringLiteral("no session bus"));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), m_iconName);
    // Argument order and types form the D-Bus signature the service expects. Id 0 asks for a new
    // notification instead of replacing one; -1 leaves the display time to the service.
    call << m_appName << uint(0) << m_iconName << summary << body << QStringList() << hints << int(-1);
    // With no reply in 5000 ms the call ends as an error. The watcher is a child, so destroying
    // the notifier drops the pending answer.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<uint> reply = *finished;
        if (reply.isError()) {
            qCInfo(lcNotifications).noquote() << "No notification shown:" << reply.error().message();
            emit failed(reply.error().message());
            return;
        }
        emit delivered(reply.value());
    });
}

} // namespace dictra
