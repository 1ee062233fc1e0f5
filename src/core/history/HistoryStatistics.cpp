// SPDX-License-Identifier: MIT
// The figures that HistoryStore derives from its entries. Days are calendar days in the local
// time zone, taken afresh at every call.
#include "core/history/HistoryStore.h"

#include <QDate>
#include <QHash>
#include <QLocale>
#include <QSet>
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
    const QDate today = localDay(m_clock.now());
    return static_cast<int>(std::count_if(m_entries.cbegin(), m_entries.cend(),
                                          [&today](const auto& entry) { return localDay(entry.timestamp) == today; }));
}

int HistoryStore::todayWordCount() const
{
    const QDate today = localDay(m_clock.now());
    qint64 words = 0;
    for (const TranscriptionEntry& entry : m_entries) {
        if (localDay(entry.timestamp) == today)
            words += entry.wordCount;
    }
    return saturated(words);
}

int HistoryStore::totalWords() const
{
    qint64 words = 0;
    for (const TranscriptionEntry& entry : m_entries)
        words += entry.wordCount;
    return saturated(words);
}

int HistoryStore::weekWordCount() const
{
    // Retention keeps only the last seven days, so the whole list is the week.
    return totalWords();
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
    if (m_entries.isEmpty())
        return 0;
    QSet<QDate> days;
    for (const TranscriptionEntry& entry : m_entries)
        days.insert(localDay(entry.timestamp));

    // A day without entries so far does not break a streak that ran until yesterday.
    QDate day = localDay(m_clock.now());
    if (!days.contains(day))
        day = day.addDays(-1);
    int streak = 0;
    while (day.isValid() && days.contains(day)) {
        ++streak;
        day = day.addDays(-1);
    }
    return streak;
}

QList<HistoryStore::DayGroup> HistoryStore::entriesGroupedByDate() const
{
    const QDate today = localDay(m_clock.now());
    const QDate yesterday = today.addDays(-1);
    const QLocale locale = QLocale::system();

    QList<DayGroup> groups;
    QHash<QString, qsizetype> groupIndex;
    for (const TranscriptionEntry& entry : m_entries) {
        const QDateTime local = entry.timestamp.toLocalTime();
        QString label;
        if (local.date() == today)
            label = tr("Today");
        else if (local.date() == yesterday)
            label = tr("Yesterday");
        else
            //: How a day older than yesterday heads its entries (QLocale date format).
            label = locale.toString(local, tr("dddd, MMM d"));

        const auto found = groupIndex.constFind(label);
        if (found == groupIndex.cend()) {
            groupIndex.insert(label, groups.size());
            groups.append(DayGroup{label, {entry}});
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
