// SPDX-License-Identifier: MIT
// Opens the history tab over 2,000 entries and scrolls it from top to bottom. Prints the median
// time to the first complete paint of the tab and of one page of scrolling: each runs the event
// loop until the viewport has been painted with rows laid out over the whole of it (the list lays
// its rows out in batches from timers, so the layout is part of both figures). A run that paints
// no rows fails the benchmark. Then the settings window's CPU while its input meter runs, the
// audio server's share included. Everything is drawn on the session's X server (Xvfb), as a user's
// windows are.
#include "BenchSupport.h"
#include "SettingsMeterCost.h"
#include "core/APIKeyStore.h"
#include "core/DebugLog.h"
#include "core/history/HistoryStore.h"
#include "core/hotkey/HotkeyManager.h"
#include "fakes/FakeClipboard.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeKeySource.h"
#include "fakes/FakeSecretStore.h"
#include "fakes/StoredPreferences.h"
#include "platform/permissions/Permissions.h"
#include "ui/dashboard/HistoryListView.h"
#include "ui/dashboard/HistoryView.h"
#include "ui/settings/SettingsModel.h"
#include "ui_dashboard/SampleHistory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace dictra;

class NoPermissions final : public Permissions {
public:
    bool microphoneAuthorized() const override { return true; }
    bool keyboardAccessGranted() const override { return true; }
    void requestKeyboardAccess() override {}
    void openMicrophoneSettings() override {}
    void openKeyboardAccessSettings() override {}
};

// Notes when the watched viewport has finished painting: the paint runs inside the filter, so the
// time is taken after it.
class PaintWatcher final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || m_inside)
            return false;
        m_inside = true;
        QCoreApplication::sendEvent(watched, event);
        m_inside = false;
        ++paints;
        return true;
    }
    int paints = 0;

private:
    bool m_inside = false;
};

// Rows laid out from the top to the bottom of the viewport.
bool rowsCoverViewport(const HistoryListView& list)
{
    const QRect area = list.viewport()->rect();
    const int x = area.center().x();
    return list.indexAt(QPoint(x, area.top() + 1)).isValid() && list.indexAt(QPoint(x, area.bottom() - 1)).isValid();
}

// Runs the event loop until a paint of the viewport has shown rows over the whole of it; the time
// since timer started, or a negative value after 10 s.
double untilRowsPainted(HistoryListView& list, PaintWatcher& watcher, const QElapsedTimer& timer)
{
    const int before = watcher.paints;
    for (;;) {
        QCoreApplication::processEvents();
        if (watcher.paints > before && rowsCoverViewport(list))
            return double(timer.nsecsElapsed()) / 1e6;
        if (timer.elapsed() > 10000)
            return -1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    dictra::installLogMessageHandler(); // one log, as in the program
    if (qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME") || qEnvironmentVariableIsEmpty("DICTRADESK_DEBUG_LOG")) {
        std::fprintf(stderr, "Run inside scripts/test-env.sh: the benchmark writes a history into the preferences.\n");
        return 2;
    }
    QApplication app(argc, argv);
    bench::Figures figures("bench_dashboard");
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "bench_dashboard: runs on the session's X server (platform %s)\n",
                     qPrintable(QGuiApplication::platformName()));
        return 2;
    }

    constexpr int kEntries = 2000;
    const int runs = app.arguments().contains(QStringLiteral("--quick")) ? 3 : 9;
    const QDateTime now(QDate(2025, 3, 14), QTime(16, 30));
    prefs::writeData(HistoryStore::legacyKey(), historyjson::encode(test::sampleWeek(now, kEntries)).value());

    // A database of its own, which moves the week in from the preferences (one the session already
    // has would not take it again).
    QTemporaryDir data;
    test::FakeClock clock(now);
    HistoryStore history(clock, data.filePath(QStringLiteral("history.sqlite")));
    if (history.entries().size() != kEntries) {
        std::fprintf(stderr, "bench_dashboard: %lld entries instead of %d\n", qlonglong(history.entries().size()),
                     kEntries);
        return 1;
    }
    test::FakeKeySource keySource;
    HotkeyManager hotkeys(keySource);
    test::FakeSecretStore secrets;
    APIKeyStore keys(secrets, QStringLiteral("org.dictradesk.bench"));
    test::FakeClipboard clipboard;
    NoPermissions permissions;
    Settings stored;
    SettingsModel editCopy(stored, keys);

    std::vector<double> grouping;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const auto groups = history.entriesGroupedByDate();
        grouping.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    std::vector<double> firstPaint;
    std::vector<double> pageScroll;
    for (int run = 0; run < runs; ++run) {
        HistoryView view(history, hotkeys, editCopy, permissions, clipboard, {});
        view.resize(850, 600);
        view.show();
        QCoreApplication::processEvents();
        auto* list = view.findChild<HistoryListView*>();
        PaintWatcher watcher;
        list->viewport()->installEventFilter(&watcher);

        QElapsedTimer timer;
        timer.start();
        view.setSelectedTab(HistoryView::historyTab);
        const double first = untilRowsPainted(*list, watcher, timer);
        if (first < 0) {
            std::fprintf(stderr, "bench_dashboard: the history tab painted no rows\n");
            return 1;
        }
        firstPaint.push_back(first);

        // Page through the list; later batches are laid out as the pages need them.
        QScrollBar* bar = list->verticalScrollBar();
        for (int page = 0; page < 40 && bar->value() < bar->maximum(); ++page) {
            timer.restart();
            bar->setValue(std::min(bar->maximum(), bar->value() + bar->pageStep()));
            const double scrolled = untilRowsPainted(*list, watcher, timer);
            if (scrolled < 0) {
                std::fprintf(stderr, "bench_dashboard: page %d painted no rows\n", page);
                return 1;
            }
            pageScroll.push_back(scrolled);
        }
    }
    figures.median("history_tab_first_paint_ms_2000", firstPaint, "ms");
    figures.median("history_grouping_ms_2000", grouping, "ms");
    figures.median("history_scroll_page_ms_2000", pageScroll, "ms");

    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    bench::measureSettingsMeterCost(figures, hotkeys, keys, permissions, quick ? 3 : 5, quick ? 2.0 : 5.0);
    return figures.exitCode();
}
