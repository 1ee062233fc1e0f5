// SPDX-License-Identifier: MIT
// The history database with 100,000 kept entries: the main thread's cost of one addEntry (the
// write runs on the store's worker), a search from the call to its result, the store's start
// (open and read everything), the history tab's first paint; and a start that moves a heavy week
// (2,000 entries) in from the preferences. Run inside scripts/test-env.sh: it writes the
// preferences and the data folder of the temporary session only.
#include "BenchSupport.h"
#include "HistoryTabPaint.h"
#include "core/Clock.h"
#include "core/DebugLog.h"
#include "core/history/HistoryDatabase.h"
#include "core/history/HistoryStore.h"
#include "fakes/StoredPreferences.h"
#include "fakes/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <cstdio>
#include <vector>

namespace {

using namespace dictra;

const QStringList kWords = {
    QStringLiteral("design"),  QStringLiteral("review"),   QStringLiteral("invoice"), QStringLiteral("team"),
    QStringLiteral("release"), QStringLiteral("coffee"),   QStringLiteral("slides"),  QStringLiteral("board"),
    QStringLiteral("budget"),  QStringLiteral("schedule"), QStringLiteral("client"),  QStringLiteral("draft"),
};

// A dictation of about twenty words; every hundredth one names a rare place ("rareN").
QList<TranscriptionEntry> sample(int count, const QDateTime& now)
{
    QList<TranscriptionEntry> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString text =
            QStringLiteral("Let's move the %1 to Thursday so the %2 can join, and send the %3 before the "
                           "end of the week with a path like a/b.")
                .arg(kWords[i % kWords.size()], kWords[(i / 7) % kWords.size()], kWords[(i / 13) % kWords.size()]);
        if (i % 100 == 0)
            text += QStringLiteral(" Meet at rare%1 place.").arg(i / 100 % 50);
        entries << TranscriptionEntry::make(text, now.addSecs(-qint64(i) * 300));
    }
    return entries;
}

void seedDatabase(const QList<TranscriptionEntry>& entries)
{
    test::clearPreferences();
    HistoryDatabase database(HistoryStore::defaultDatabasePath());
    if (!database.open() ||
        !database.importEntries(entries, QStringLiteral("legacyMigrated"), QStringLiteral("bench"))) {
        std::fprintf(stderr, "bench_history: cannot seed the database\n");
        std::exit(1);
    }
}

// The 100,000 entries span a year: the store keeps all of them, as with "Keep history: forever".
constexpr HistoryStore::Retention kKeepAll{0, true};

double msSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    dictra::installLogMessageHandler(); // one log, as in the program
    test::requireIsolatedEnvironment();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QDateTime now = QDateTime::currentDateTime();
    bench::Figures figures("bench_history");

    // A heavy week moved in from the preferences: the whole start of the store.
    std::vector<double> migrations;
    const QByteArray week = historyjson::encode(sample(2000, now)).value();
    for (int run = 0; run < 9; ++run) {
        test::clearPreferences();
        prefs::writeData(HistoryStore::legacyKey(), week);
        QElapsedTimer timer;
        timer.start();
        HistoryStore store;
        migrations.push_back(msSince(timer));
        if (store.entries().size() != 2000) {
            std::fprintf(stderr, "bench_history: the week did not move in whole\n");
            return 1;
        }
    }
    figures.median("history_open_migrate_ms_week", migrations, "ms");

    seedDatabase(sample(100000, now));
    std::vector<double> opens;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        HistoryStore store(SystemClock::instance(), HistoryStore::defaultDatabasePath(), kKeepAll);
        opens.push_back(msSince(timer));
    }
    figures.median("history_open_ms_100k", opens, "ms");

    HistoryStore store(SystemClock::instance(), HistoryStore::defaultDatabasePath(), kKeepAll);
    if (store.entries().size() != 100000) {
        std::fprintf(stderr, "bench_history: %lld entries instead of 100000\n", qlonglong(store.entries().size()));
        return 1;
    }
    std::vector<double> adds;
    std::vector<double> written;
    for (int run = 0; run < 21; ++run) {
        QElapsedTimer timer;
        timer.start();
        store.addEntry(QStringLiteral("benchmark entry %1 with a few words").arg(run));
        adds.push_back(msSince(timer));
        store.flush();
        written.push_back(msSince(timer));
    }
    figures.median("history_add_ms_100k", adds, "ms");
    figures.median("history_add_written_ms_100k", written, "ms");

    // Searches from the call until the result is in shownEntries(): a rare word (1,000 entries
    // hold one of the fifty), and a common one (a twelfth of all entries).
    auto searchMs = [&store](const QString& typed) {
        QSignalSpy shown(&store, &HistoryStore::shownEntriesChanged);
        QElapsedTimer timer;
        timer.start();
        store.search(typed);
        if (!shown.wait(10000))
            return -1.0;
        const double ms = msSince(timer);
        store.search(QString());
        return ms;
    };
    std::vector<double> rare;
    std::vector<double> common;
    for (int run = 0; run < 15; ++run) {
        rare.push_back(searchMs(QStringLiteral("rare%1").arg(run + 10)));
        common.push_back(searchMs(kWords[run % kWords.size()].left(4 + run % 3)));
    }
    if (*std::min_element(rare.begin(), rare.end()) < 0 || *std::min_element(common.begin(), common.end()) < 0) {
        std::fprintf(stderr, "bench_history: a search gave no result\n");
        return 1;
    }
    figures.median("history_search_ms_100k", rare, "ms");
    figures.median("history_search_common_ms_100k", common, "ms");

    const double paint = bench::historyTabFirstPaintMs(store, 5);
    if (paint < 0) {
        std::fprintf(stderr, "bench_history: the history tab painted no rows\n");
        return 1;
    }
    figures.print("history_tab_first_paint_ms_100k", paint, "ms");
    return figures.exitCode();
}
