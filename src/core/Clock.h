// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>

namespace dictra {

// The wall clock, injectable so that time-dependent rules can be tested.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }

    // A process-wide instance for components constructed without a clock.
    static const Clock& instance()
    {
        static const SystemClock clock;
        return clock;
    }
};

} // namespace dictra
