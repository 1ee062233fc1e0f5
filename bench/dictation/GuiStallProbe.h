// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QtGlobal>
#include <vector>

namespace dictra::bench {

// Ticks on the GUI thread every 5 ms and keeps the moment of each tick, so that the longest time
// the thread spent without coming back to its event loop can be read for any stretch afterwards.
class GuiStallProbe final {
public:
    GuiStallProbe();

    // Forgets the ticks so far.
    void clear() { m_ticksNs.clear(); }
    // The longest gap between fromNs and toNs (CLOCK_MONOTONIC, as e2e::monotonicNs gives it),
    // counting both ends as ticks, in ms.
    double longestGapMs(qint64 fromNs, qint64 toNs) const;

private:
    QElapsedTimer m_clock;
    qint64 m_offsetNs = 0; // CLOCK_MONOTONIC minus m_clock's reading
    std::vector<qint64> m_ticksNs;
    QTimer m_timer;
};

} // namespace dictra::bench
