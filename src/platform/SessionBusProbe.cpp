// SPDX-License-Identifier: MIT
#include "platform/SessionBusProbe.h"

#include "platform/BackendChoice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>

namespace dictra {

// Asks the bus daemon for two lists of names, those running and those it can start, and merges the
// wanted services from both into m_found. Each reply, failed ones included, goes through take(),
// which counts m_waiting down and emits finished() after the second. Without a bus the signal is
// posted through a zero timer, so it never fires inside start().
void SessionBusProbe::start()
{
    m_found.clear();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QTimer::singleShot(0, this, [this] { emit finished({}); });
        return;
    }
    // Must equal the number of methods in the loop below, or finished() would come too early or
    // not at all.
    m_waiting = 2;
    for (const char* method : {"ListNames", "ListActivatableNames"}) {
        const QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QLatin1String(method));
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
            done->deleteLater();
            // An error or a timeout counts as a list without the services.
            const QDBusPendingReply<QStringList> reply = *done;
            take(reply.isValid() ? reply.value() : QStringList());
        });
    }
}

void SessionBusProbe::take(const QStringList& names)
{
    for (const char* service : {kPortalService, kGlobalAccelService}) {
        // A service that is both running and startable appears in both replies, but is recorded
        // once.
        if (names.contains(QLatin1String(service)) && !m_found.contains(QLatin1String(service)))
            m_found << QLatin1String(service);
    }
    if (--m_waiting == 0)
        emit finished(m_found);
}

} // namespace dictra
