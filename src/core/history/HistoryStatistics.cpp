// SPDX-License-Identifier: MIT
// The figures that HistoryStore derives from its entries. Days are calendar days in the local
// time zone, taken afresh at every call.
#include "core/history/HistoryStore.h"

#include <QDate>
#include <QHash>
#include <QLocale>
#include <algorithm>
#include <limits>

namespace dictra {

namespace {

constexpr double kWordsPerMinute = 40.0;

QDate localDay(const QDateTime& time)
{
    return time.toLocalTime().date();
}

// Word counts come from the stored history and may be anything an int holds: sums saturate.
int saturated(qint64 sum)
{
    return static_cast<int>(std::clamp<qint64>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

int HistoryStore::todayEntryCount() const
{
    return m_totals.value(localDay(m_clock.now())).transcriptions;
}

int HistoryStore::todayWordCount() const
{
    return saturated(m_totals.value(localDay(m_clock.now())).words);
}

int HistoryStore::totalWords() const
{
    qint64 words = 0;
    for (const DayTotals& day : m_totals)
        words += day.words;
    return saturated(words);
}

int HistoryStore::totalTranscriptions() const
{
    qint64 count = 0;
    for (const DayTotals& day : m_totals)
        count += day.transcriptions;
    return saturated(count);
}

int HistoryStore::weekWordCount() const
{
    const QDate today = localDay(m_clock.now());
    qint64 words = 0;
    for (auto it = m_totals.lowerBound(today.addDays(-6)); it != m_totals.cend() && it.key() <= today; ++it)
        words += it->words;
    return saturated(words);
}

QString HistoryStore::formattedTimeSaved() const
{
    return formatTimeSaved(totalWords());
}

QString HistoryStore::formatTimeSaved(int totalWords)
{
    const int minutes = static_cast<int>(static_cast<double>(std::max(totalWords, 0)) / kWordsPerMinute);
    if (minutes <= 59)
        return tr("%1 min").arg(minutes);
    const int hours = minutes / 60;
    const int rest = minutes % 60;
    if (rest == 0)
        return tr("%1 hr").arg(hours);
    return tr("%1 hr %2 min").arg(hours).arg(rest);
}

int HistoryStore::currentStreak() const
{
    auto active = [this](const QDate& day) {
        const auto found = m_totals.constFind(day);
        return found != m_totals.cend() && found->transcriptions > 0;
    };
    // A day without entries so far does not break a streak that ran until yesterday.
    QDate day = localDay(m_clock.now());
    if (!active(day))
        day = day.addDays(-1);
    int streak = 0;
    while (day.isValid() && active(day)) {
        ++streak;
        day = day.addDays(-1);
    }
    return streak;
}

QList<HistoryStore::DayGroup> HistoryStore::groupedByDate(const QList<TranscriptionEntry>& entries) const
{
    const QDate today = localDay(m_clock.now());
    const QDate yesterday = today.addDays(-1);
    const QLocale locale = QLocale::system();

    QList<DayGroup> groups;
    QHash<QString, qsizetype> groupIndex;
    QHash<QDate, QString> labels;
    LocalDays days;
    for (const TranscriptionEntry& entry : entries) {
        const QDate day = days.dayOf(entry.timestamp);
        auto label = labels.constFind(day);
        if (label == labels.cend()) {
            QString text;
            if (day == today)
                text = tr("Today");
            else if (day == yesterday)
                text = tr("Yesterday");
            else
                //: How a day older than yesterday heads its entries (QLocale date format).
                text = locale.toString(day.startOfDay(), tr("dddd, MMM d"));
            label = labels.insert(day, text);
        }

        const auto found = groupIndex.constFind(*label);
        if (found == groupIndex.cend()) {
            groupIndex.insert(*label, groups.size());
            groups.append(DayGroup{*label, {entry}});
        } else {
            groups[*found].entries.append(entry);
        }
    }
    // Latest group first, by each group's first (newest) entry; equal ones keep their order.
    std::stable_sort(groups.begin(), groups.end(), [](const DayGroup& a, const DayGroup& b) {
        return a.entries.constFirst().timestamp > b.entries.constFirst().timestamp;
    });
    return groups;
}

} // namespace dictra
