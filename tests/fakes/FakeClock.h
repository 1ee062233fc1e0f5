// SPDX-License-Identifier: MIT
#pragma once

#include "core/Clock.h"

namespace dictra::test {

// Returns a stored time that moves only when a test calls set() or advanceMs(), so code that
// depends on time sees repeatable instants.
class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime now = QDateTime::currentDateTime()) : m_now(std::move(now)) {}
    QDateTime now() const override { return m_now; }
    void set(const QDateTime& now) { m_now = now; }
    void advanceMs(qint64 ms) { m_now = m_now.addMSecs(ms); }

private:
    QDateTime m_now;
};

} // namespace dictra::test
