// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QStringList>

namespace dictra {

// Which of the desktop services the backends look for (kPortalService, kGlobalAccelService) are
// on the session bus, running or startable on demand. The bus daemon answers through the event
// loop: start() returns at once and finished() follows, also without a bus (with no services),
// and after kTimeoutMs at the latest when the bus does not answer.
class SessionBusProbe final : public QObject {
    Q_OBJECT

public:
    static constexpr int kTimeoutMs = 1000;

    using QObject::QObject;

    void start();

signals:
    void finished(const QStringList& services);

private:
    void take(const QStringList& names);

    QStringList m_found;
    int m_waiting = 0;
};

} // namespace dictra
