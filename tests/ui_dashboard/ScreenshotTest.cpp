// Renders the dashboard's tabs (empty and with a week of entries) and the settings window into
// DICTRA_SCREENSHOT_DIR, when that variable is set.
#include "DashboardTestSupport.h"
#include "SampleHistory.h"
#include "ui/dashboard/HistoryListView.h"
#include "ui/dashboard/HistoryWindow.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/SettingsWindow.h"

#include <QTest>
#include <gtest/gtest.h>

namespace dictra {
namespace {

// Shows the windows over test stores, puts them into a chosen state, lets the event loop run and
// saves a picture. The test first checks that pictures are wanted, then calls shootTabs for an
// empty history and for 14 sample entries, and last shoots the settings window before and after a
// save. Both shootTabs and the settings part begin by clearing the stored preferences, so that a
// save made for one picture does not show up in a later one.
void shootTabs(const QList<TranscriptionEntry>& seed, const QString& suffix)
{
    test::clearPreferences();
    test::Models models(seed);
    models.permissions.microphone = true;
    if (!seed.isEmpty()) {
        ASSERT_TRUE(models.keys->save(QStringLiteral("sk-proj-0123456789abcdef")));
    }
    HistoryWindow window(*models.history, *models.hotkeys, *models.keys, models.permissions, models.clipboard, {});
    window.present();
    for (const QString& tab : {HistoryView::homeTab, HistoryView::historyTab, HistoryView::settingsTab}) {
        window.view()->setSelectedTab(tab);
        // The wait runs the event loop, so that the tab switch is laid out and painted before the
        // picture is taken.
        QTest::qWait(50);
        test::saveScreenshot(window, QStringLiteral("dashboard-%1-%2").arg(tab, suffix));
    }
    if (seed.isEmpty())
        return;
    // The pointer over the third row: its text turns selectable, its card is outlined.
    window.view()->setSelectedTab(HistoryView::historyTab);
    HistoryListView* list = window.findChild<HistoryListView*>();
    const QModelIndex index = list->model()->index(4, 0);
    const QRect text = list->rowDelegate()->textRect(list->visualRect(index), index);
    QTest::mouseMove(list->viewport(), text.center());
    QTest::qWait(50);
    test::saveScreenshot(window, QStringLiteral("dashboard-history-hover"));
}

TEST(Screenshots, DashboardAndSettingsWindow)
{
    if (!test::screenshotsWanted())
        GTEST_SKIP() << "DICTRA_SCREENSHOT_DIR is not set";
    shootTabs({}, QStringLiteral("empty"));
    shootTabs(test::sampleWeek(test::fixedNow(), 14), QStringLiteral("week"));

    test::clearPreferences();
    test::Models models;
    SettingsWindow empty(*models.hotkeys, *models.keys, models.permissions, {});
    empty.present();
    QTest::qWait(50);
    test::saveScreenshot(empty, QStringLiteral("settings-window-empty"));

    // The key and the grant are set only after the first picture, which has to show the window
    // without them.
    ASSERT_TRUE(models.keys->save(QStringLiteral("sk-proj-0123456789abcdef")));
    models.permissions.microphone = true;
    SettingsWindow filled(*models.hotkeys, *models.keys, models.permissions, {});
    filled.present();
    filled.view()->setSelectedHotkey(HotkeyType::fnKey);
    filled.view()->saveSettings();
    QTest::qWait(400);
    test::saveScreenshot(filled, QStringLiteral("settings-window-saved"));
}

} // namespace
} // namespace dictra
