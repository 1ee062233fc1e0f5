// SPDX-License-Identifier: MIT
#pragma once

#include <QDate>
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

} // namespace dictra
