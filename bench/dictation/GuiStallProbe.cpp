// SPDX-License-Identifier: MIT
#include "GuiStallProbe.h"

#include "DesktopDriver.h"

#include <algorithm>

namespace dictra::bench {

// Turns each timer tick into a CLOCK_MONOTONIC time through an offset taken once at construction,
// so ticks compare directly with stamps from e2e::monotonicNs().
GuiStallProbe::GuiStallProbe()
{
    m_clock.start();
    m_offsetNs = e2e::monotonicNs() - m_clock.nsecsElapsed();
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(5);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer,
                     [this] { m_ticksNs.push_back(m_clock.nsecsElapsed() + m_offsetNs); });
    m_timer.start();
}

double GuiStallProbe::longestGapMs(qint64 fromNs, qint64 toNs) const
{
    qint64 longest = 0;
    qint64 previous = fromNs;
    for (const qint64 tick : m_ticksNs) {
        if (tick <= fromNs)
            continue;
        if (tick >= toNs)
            break;
        longest = std::max(longest, tick - previous);
        previous = tick;
    }
    // The tail after the last tick counts too: ticks at 5 and 10 ms in a window of 0 to 40 ms give
    // 30, and no ticks give the whole window.
    longest = std::max(longest, toNs - previous);
    return static_cast<double>(longest) / 1e6;
}

} // namespace dictra::bench
