// Opens the history tab over 2,000 entries and scrolls it from top to bottom. Prints the median
// time to the first complete paint of the tab and of one page of scrolling.
#include "core/APIKeyStore.h"
#include "core/Preferences.h"
#include "core/history/HistoryStore.h"
#include "core/hotkey/HotkeyManager.h"
#include "fakes/FakeClipboard.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeKeySource.h"
#include "fakes/FakeSecretStore.h"
#include "platform/permissions/Permissions.h"
#include "ui/dashboard/HistoryListView.h"
#include "ui/dashboard/HistoryView.h"
#include "ui_dashboard/SampleHistory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace dictra;

class NoPermissions final : public Permissions {
public:
    bool microphoneAuthorized() const override { return true; }
    bool accessibilityTrusted() const override { return true; }
    void requestAccessibility() override {}
    void openMicrophoneSettings() override {}
    void openAccessibilitySettings() override {}
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME") || qEnvironmentVariableIsEmpty("DICTRADESK_DEBUG_LOG")) {
        std::fprintf(stderr, "Run inside scripts/test-env.sh: the benchmark writes a history into the preferences.\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    constexpr int kEntries = 2000;
    constexpr int kRuns = 9;
    const QDateTime now(QDate(2025, 3, 14), QTime(16, 30));
    prefs::writeData(QString::fromLatin1(prefs::kHistory),
                     historyjson::encode(test::sampleWeek(now, kEntries)).value());

    test::FakeClock clock(now);
    HistoryStore history(clock);
    test::FakeKeySource keySource;
    HotkeyManager hotkeys(keySource);
    test::FakeSecretStore secrets;
    APIKeyStore keys(secrets, QStringLiteral("org.dictradesk.bench"));
    test::FakeClipboard clipboard;
    NoPermissions permissions;

    std::vector<double> grouping;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        const auto groups = history.entriesGroupedByDate();
        grouping.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    std::vector<double> firstPaint;
    std::vector<double> pageScroll;
    for (int run = 0; run < kRuns; ++run) {
        HistoryView view(history, hotkeys, keys, permissions, clipboard, {});
        view.resize(850, 600);
        view.show();
        view.repaint();

        QElapsedTimer timer;
        timer.start();
        view.setSelectedTab(HistoryView::historyTab);
        view.repaint(); // lays out the first batch of rows and paints them
        firstPaint.push_back(double(timer.nsecsElapsed()) / 1e6);

        auto* list = view.findChild<HistoryListView*>();
        QScrollBar* bar = list->verticalScrollBar();
        // Page through the whole list; later batches are laid out as the pages need them.
        for (int page = 0; page < 40; ++page) {
            timer.restart();
            bar->setValue(bar->value() + bar->pageStep());
            list->viewport()->repaint();
            pageScroll.push_back(double(timer.nsecsElapsed()) / 1e6);
            QCoreApplication::processEvents();
        }
    }
    std::printf("figure history_tab_first_paint_ms_2000 %.2f ms\n", median(firstPaint));
    std::printf("figure history_grouping_ms_2000 %.2f ms\n", median(grouping));
    std::printf("figure history_scroll_page_ms_2000 %.2f ms\n", median(pageScroll));
    return 0;
}
