// SPDX-License-Identifier: MIT
// The figures of HistoryStore on local calendar days (Berlin time, English locale).
#include "HistoryTestSupport.h"
#include "core/history/HistoryStore.h"
#include "fakes/FakeClock.h"

#include <gtest/gtest.h>
#include <memory>

namespace dictra {
namespace {

const test::FixedZoneAndLocale fixedZone;

QDateTime local(const QDate& day, int h, int min, int s = 0, int ms = 0)
{
    return QDateTime(day, QTime(h, min, s, ms), Qt::LocalTime);
}

class HistoryStatisticsTest : public ::testing::Test {
protected:
    void SetUp() override { test::clearPreferences(); }

    // Stores the given entries (newest first) and starts a store on them at "now".
    HistoryStore& storeWith(const QList<TranscriptionEntry>& entries)
    {
        m_store.reset();
        test::clearPreferences();
        test::storeHistory(entries);
        clock.set(now);
        m_store = std::make_unique<HistoryStore>(clock);
        return *m_store;
    }

    // Sunday 2025-03-30 is the day Berlin moves to summer time (23 hours long).
    const QDate today{2025, 3, 30};
    QDateTime now = local(today, 10, 0);
    test::FakeClock clock;

private:
    std::unique_ptr<HistoryStore> m_store;
};

TEST_F(HistoryStatisticsTest, EmptyHistoryGivesZeroes)
{
    const HistoryStore& store = storeWith({});
    EXPECT_EQ(store.todayEntryCount(), 0);
    EXPECT_EQ(store.todayWordCount(), 0);
    EXPECT_EQ(store.totalWords(), 0);
    EXPECT_EQ(store.weekWordCount(), 0);
    EXPECT_EQ(store.currentStreak(), 0);
    EXPECT_EQ(store.formattedTimeSaved(), "0 min");
    EXPECT_TRUE(store.entriesGroupedByDate().isEmpty());
}

TEST_F(HistoryStatisticsTest, TodayFiguresFollowLocalMidnight)
{
    const QDate yesterday = today.addDays(-1);
    HistoryStore& store = storeWith({
        test::entryAt(local(today, 9, 0), QStringLiteral("a b c")),
        test::entryAt(local(today, 0, 0), QStringLiteral("just after midnight d")),
        test::entryAt(local(yesterday, 23, 59, 59, 999),
                      QStringLiteral("one two three four five six seven eight nine ten")),
    });
    EXPECT_EQ(store.todayEntryCount(), 2);
    EXPECT_EQ(store.todayWordCount(), 7);
    EXPECT_EQ(store.totalWords(), 17);
    EXPECT_EQ(store.weekWordCount(), 17);

    // Still the same figures once "now" is the last millisecond of the short day.
    clock.set(local(today, 23, 59, 59, 999));
    EXPECT_EQ(store.todayEntryCount(), 2);
    // The next morning the figures of today are empty, and nothing was pruned meanwhile.
    clock.set(local(today.addDays(1), 0, 0));
    EXPECT_EQ(store.todayEntryCount(), 0);
    EXPECT_EQ(store.totalWords(), 17);
    // A month later the week has no words; the totals keep them.
    clock.set(local(today.addDays(30), 12, 0));
    EXPECT_EQ(store.weekWordCount(), 0);
    EXPECT_EQ(store.totalWords(), 17);
}

TEST_F(HistoryStatisticsTest, TimeSavedAtFortyWordsAMinute)
{
    const std::pair<int, const char*> cases[] = {
        {0, "0 min"},   {39, "0 min"},        {40, "1 min"},        {2399, "59 min"},
        {2400, "1 hr"}, {2440, "1 hr 1 min"}, {5000, "2 hr 5 min"}, {2400 * 24 + 40 * 59, "24 hr 59 min"},
    };
    for (const auto& [words, text] : cases) {
        SCOPED_TRACE(words);
        EXPECT_EQ(HistoryStore::formatTimeSaved(words), QString::fromLatin1(text));
    }
    TranscriptionEntry big = test::entryAt(now);
    big.wordCount = 2440;
    EXPECT_EQ(storeWith({big}).formattedTimeSaved(), "1 hr 1 min");
}

TEST_F(HistoryStatisticsTest, StreakCountsConsecutiveDaysEndingTodayOrYesterday)
{
    struct Case {
        QList<int> daysAgo; // days with entries, newest first
        int streak;
    };
    const Case cases[] = {
        {{}, 0},        {{0}, 1},    {{0, 1, 2}, 3}, {{1, 2}, 2},
        {{0, 2, 3}, 1}, {{2, 3}, 0}, {{1}, 1},       {{0, 1, 2, 3, 4, 5, 6}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::vector<int>(c.daysAgo.begin(), c.daysAgo.end())));
        QList<TranscriptionEntry> entries;
        // Late-evening entries: across the daylight-saving change a fixed 24-hour step would
        // land on the wrong day.
        for (const int ago : c.daysAgo)
            entries << test::entryAt(local(today.addDays(-ago), ago == 0 ? 0 : 23, ago == 0 ? 30 : 45));
        EXPECT_EQ(storeWith(entries).currentStreak(), c.streak);
    }
}

TEST_F(HistoryStatisticsTest, GroupsAreLabelledAndOrderedByDay)
{
    const TranscriptionEntry today2 = test::entryAt(local(today, 9, 30), QStringLiteral("today late"));
    const TranscriptionEntry today1 = test::entryAt(local(today, 0, 0), QStringLiteral("today early"));
    const TranscriptionEntry yesterday = test::entryAt(local(today.addDays(-1), 23, 59, 59, 999));
    const TranscriptionEntry threeAgo = test::entryAt(local(today.addDays(-3), 12, 0));
    const TranscriptionEntry sixAgo = test::entryAt(local(today.addDays(-6), 11, 0));

    // The list is in insertion order; an older entry inserted later still sorts its group by
    // the group's first entry.
    const HistoryStore& store = storeWith({today2, sixAgo, today1, threeAgo, yesterday});
    const QList<HistoryStore::DayGroup> groups = store.entriesGroupedByDate();
    ASSERT_EQ(groups.size(), 4);
    EXPECT_EQ(groups[0].date, "Today");
    EXPECT_EQ(groups[0].entries, (QList<TranscriptionEntry>{today2, today1}));
    EXPECT_EQ(groups[1].date, "Yesterday");
    EXPECT_EQ(groups[1].entries, QList<TranscriptionEntry>{yesterday});
    EXPECT_EQ(groups[2].date, "Thursday, Mar 27");
    EXPECT_EQ(groups[2].entries, QList<TranscriptionEntry>{threeAgo});
    EXPECT_EQ(groups[3].date, "Monday, Mar 24");

    const HistoryStore& gap = storeWith({today2, threeAgo});
    const QList<HistoryStore::DayGroup> gapGroups = gap.entriesGroupedByDate();
    ASSERT_EQ(gapGroups.size(), 2);
    EXPECT_EQ(gapGroups[0].date, "Today");
    EXPECT_EQ(gapGroups[1].date, "Thursday, Mar 27");
    EXPECT_EQ(gap.currentStreak(), 1);

    const QList<HistoryStore::DayGroup> onlyYesterday = storeWith({yesterday}).entriesGroupedByDate();
    ASSERT_EQ(onlyYesterday.size(), 1);
    EXPECT_EQ(onlyYesterday[0].date, "Yesterday");
}

} // namespace
} // namespace dictra
