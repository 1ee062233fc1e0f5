// SPDX-License-Identifier: MIT
#pragma once

#include <QDate>
#include <QDateTime>
#include <QMap>

namespace dictra {

// What was dictated on one local calendar day, over every model.
struct DayTotals {
    int transcriptions = 0;
    qint64 words = 0;
    double audioSeconds = 0;

    bool operator==(const DayTotals& other) const = default;
};

using DailyTotals = QMap<QDate, DayTotals>;

// The local calendar day of instants that mostly come in runs of one day. Converting an instant
// to local time asks the C library for the time zone (a stat() of /etc/localtime) each time; the
// bounds of the last day found spare that for the next instants of the same day.
class LocalDays {
public:
    QDate dayOf(const QDateTime& instant)
    {
        const qint64 at = instant.toMSecsSinceEpoch();
        if (at < m_start || at >= m_end) {
            m_day = instant.toLocalTime().date();
            m_start = m_day.startOfDay().toMSecsSinceEpoch();
            m_end = m_day.addDays(1).startOfDay().toMSecsSinceEpoch();
        }
        return m_day;
    }

private:
    QDate m_day;
    qint64 m_start = 0;
    qint64 m_end = -1;
};

} // namespace dictra
