// SPDX-License-Identifier: MIT
// This month's minutes and their estimated price, from daily totals of several models; and the
// totals per model as the store counts them and the database keeps them.
#include "core/history/DictationCost.h"

#include "HistoryTestSupport.h"
#include "core/history/HistoryStore.h"
#include "fakes/FakeClock.h"

#include <gtest/gtest.h>

namespace dictra {
namespace {

using namespace dictationcost;

// Prices are checked first on handmade rows, which totalsOf() turns into daily totals for
// monthFigures(), so the first two tests need no database. The last test builds the same kind of
// totals with a real HistoryStore, reads them back from the database and prices them again after a
// reopen. It depends on its order: clear the preferences, add and delete entries, flush, let the
// first store go out of scope, then read and reopen.
const test::FixedZoneAndLocale fixedZone;

struct DayOfModel {
    QDate day;
    QString model;
    double seconds;
};

// Rows of the same day add up instead of replacing each other. For example, 600 s and 60 s of two
// models on one day give audioSeconds 660, while audioSecondsByModel keeps 600 and 60 apart.
DailyTotals totalsOf(const QList<DayOfModel>& rows)
{
    DailyTotals totals;
    for (const DayOfModel& row : rows) {
        DayTotals& day = totals[row.day];
        day.audioSeconds += row.seconds;
        day.audioSecondsByModel[row.model] += row.seconds;
    }
    return totals;
}

// The `official` flag is handed to monthFigures() as its last argument. `priced` is expected to be
// true as soon as some of the minutes have a price, and false for an empty month.
struct MonthCase {
    const char* name;
    QList<DayOfModel> rows;
    bool official;
    double minutes;
    double dollars;
    double unpricedMinutes;
    bool priced;
};

TEST(DictationCostTest, MonthFiguresFromDailyTotalsAndModels)
{
    const QDate today(2027, 1, 20);
    const QString transcribe = QStringLiteral("gpt-transcribe");
    const QString live = QStringLiteral("gpt-live-transcribe");
    // Seconds become minutes before they are priced: 1200 s and 300 s are 20 and 5 minutes, which
    // cost 0.09 + 0.085 = 0.175 dollars. Minutes without a price still count in `minutes` and
    // appear again in `unpricedMinutes`, so the mixed case expects 2 and 1.
    const QList<MonthCase> cases = {
        {"nothing dictated", {}, true, 0, 0, 0, false},
        {"one model", {{today, transcribe, 600}}, true, 10, 0.045, 0, true},
        {"two models on two days",
         {{QDate(2027, 1, 1), transcribe, 1200}, {today, live, 300}},
         true,
         25,
         20 * 0.0045 + 5 * 0.017,
         0,
         true},
        {"a dated snapshot takes its model's price, in any case",
         {{today, QStringLiteral("GPT-Transcribe-2026-12-01"), 120}},
         true,
         2,
         2 * 0.0045,
         0,
         true},
        {"other months are not counted",
         {{QDate(2026, 12, 31), transcribe, 6000}, {QDate(2027, 2, 1), transcribe, 6000}, {today, transcribe, 60}},
         true,
         1,
         0.0045,
         0,
         true},
        {"an unknown model: minutes only", {{today, QStringLiteral("my-whisper"), 180}}, true, 3, 0, 3, false},
        {"entries without a model: minutes only", {{today, QString(), 60}}, true, 1, 0, 1, false},
        {"priced and unknown together",
         {{today, transcribe, 60}, {today, QStringLiteral("whisper-large"), 60}},
         true,
         2,
         0.0045,
         1,
         true},
        {"a compatible server: minutes only", {{today, transcribe, 600}, {today, live, 60}}, false, 11, 0, 11, false},
        {"a snapshot-like name of no known model",
         {{today, QStringLiteral("gpt-2026-01-01"), 60}},
         true,
         1,
         0,
         1,
         false},
    };
    for (const MonthCase& c : cases) {
        SCOPED_TRACE(c.name);
        const MonthFigures figures = monthFigures(totalsOf(c.rows), today, openAiPrices(), c.official);
        // The figures are sums of floating-point products, so they are compared with a tolerance
        // and not bit for bit.
        EXPECT_NEAR(figures.minutes, c.minutes, 1e-9);
        EXPECT_NEAR(figures.dollars, c.dollars, 1e-9);
        EXPECT_NEAR(figures.unpricedMinutes, c.unpricedMinutes, 1e-9);
        EXPECT_EQ(figures.priced, c.priced);
    }
}

TEST(DictationCostTest, PriceTableHoldsItsDateAndTokenPrices)
{
    const PriceTable& table = openAiPrices();
    EXPECT_TRUE(table.readOn.isValid());
    // This must stop the test on a null result, because the next check dereferences the pointer.
    ASSERT_NE(table.find(QStringLiteral("gpt-transcribe")), nullptr);
    EXPECT_DOUBLE_EQ(table.find(QStringLiteral("gpt-transcribe"))->dollarsPerMinute, 0.0045);
    EXPECT_DOUBLE_EQ(table.find(QStringLiteral("gpt-live-transcribe"))->dollarsPerMinute, 0.017);
    EXPECT_EQ(table.find(QStringLiteral("whisper-1")), nullptr);

    // A chat model priced by tokens costs nothing per minute: its audio stays unpriced.
    PriceTable withChat = table;
    // The row goes into a copy, so the table that openAiPrices() returns stays as it is for the
    // other tests.
    withChat.models.append({QStringLiteral("chat-model"), 0, 0.2, 0.8});
    const QDate today(2027, 1, 5);
    const MonthFigures figures =
        monthFigures(totalsOf({{today, QStringLiteral("chat-model"), 60}}), today, withChat, true);
    EXPECT_DOUBLE_EQ(figures.dollars, 0);
    EXPECT_DOUBLE_EQ(figures.unpricedMinutes, 1);
}

TEST(DictationCostTest, StoreCountsAudioPerModelAndTheDatabaseKeepsIt)
{
    test::clearPreferences();
    const QDate today(2027, 1, 20);
    test::FakeClock clock;
    // Noon in local time puts the entries well inside `today`, away from a change of day at
    // midnight.
    clock.set(QDateTime(today, QTime(12, 0), Qt::LocalTime));
    {
        HistoryStore store(clock);
        store.addEntry(QStringLiteral("one"), 90.0, QStringLiteral("gpt-transcribe"));
        store.addEntry(QStringLiteral("two"), 30.0, QStringLiteral("gpt-live-transcribe"));
        // Without a model argument the seconds are counted under the empty model name, the
        // QString() key expected below.
        store.addEntry(QStringLiteral("three"), 30.0);
        store.addEntry(QStringLiteral("four"), 60.0, QStringLiteral("gpt-transcribe"));
        // Entries of one model are summed: 90 s + 60 s = 150 s.
        const QMap<QString, double> expected{{QString(), 30.0},
                                             {QStringLiteral("gpt-live-transcribe"), 30.0},
                                             {QStringLiteral("gpt-transcribe"), 150.0}};
        EXPECT_EQ(store.dailyTotals().value(today).audioSecondsByModel, expected);
        // Deleting an entry takes its seconds out of its model's.
        store.deleteEntry(store.entries().constFirst());
        EXPECT_DOUBLE_EQ(store.dailyTotals().value(today).audioSecondsByModel.value(QStringLiteral("gpt-transcribe")),
                         90.0);
        store.flush();
    }
    // These totals are read from the database and not from the store, so they show that the
    // deletion was saved too: 90 + 30 + 30 = 150 s.
    const DayTotals stored = test::storedTotals().value(today);
    EXPECT_DOUBLE_EQ(stored.audioSeconds, 150.0);
    EXPECT_DOUBLE_EQ(stored.audioSecondsByModel.value(QStringLiteral("gpt-transcribe")), 90.0);
    EXPECT_DOUBLE_EQ(stored.audioSecondsByModel.value(QStringLiteral("gpt-live-transcribe")), 30.0);
    EXPECT_DOUBLE_EQ(stored.audioSecondsByModel.value(QString()), 30.0);

    // The 150 s are 2.5 minutes: 1.5 and 0.5 have a price, and the 0.5 without a model stay
    // unpriced.
    HistoryStore reopened(clock);
    const MonthFigures figures = monthFigures(reopened.dailyTotals(), today, openAiPrices(), true);
    EXPECT_NEAR(figures.minutes, 2.5, 1e-9);
    EXPECT_NEAR(figures.dollars, 1.5 * 0.0045 + 0.5 * 0.017, 1e-9);
    EXPECT_NEAR(figures.unpricedMinutes, 0.5, 1e-9);
}

} // namespace
} // namespace dictra
