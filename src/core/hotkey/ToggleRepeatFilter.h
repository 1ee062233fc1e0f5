// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>
#include <optional>

namespace dictra {

// Desktop shortcuts that run `dictradesk toggle` (GNOME's custom shortcuts, for one) repeat the
// command for as long as the keys are held. A toggle that follows the previous one closer than
// the repeat window is such a repeat and is ignored; each repeat extends the window, so a long hold
// stays one toggle however long it lasts.
class ToggleRepeatFilter {
public:
    static constexpr qint64 kRepeatWindowMs = 500;

    // Whether a toggle arriving at nowMs (a monotonic clock) is a new toggle rather than a repeat.
    bool accept(qint64 nowMs)
    {
        const bool repeat = m_lastMs && nowMs - *m_lastMs < kRepeatWindowMs;
        m_lastMs = nowMs;
        return !repeat;
    }

private:
    std::optional<qint64> m_lastMs;
};

} // namespace dictra
