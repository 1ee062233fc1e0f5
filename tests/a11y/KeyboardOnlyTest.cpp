// SPDX-License-Identifier: MIT
// DictraDesk's windows driven by key events alone, on the session's X server: the dashboard's
// settings changed and saved, the API key saved with Return, the popover closed with Escape.
#include "core/AppState.h"
#include "core/history/HistoryStore.h"
#include "core/hotkey/HotkeyManager.h"
#include "fakes/StoredPreferences.h"
#include "ui/apikey/AddAPIKeyWindow.h"
#include "ui/dashboard/HistoryListModel.h"
#include "ui/dashboard/HistoryListView.h"
#include "ui/dashboard/HistoryView.h"
#include "ui/dashboard/HistoryWindow.h"
#include "ui/popover/PopoverView.h"
#include "ui/popover/PopoverWindow.h"
#include "ui/settings/RoundedBox.h"
#include "ui_dashboard/DashboardTestSupport.h"
#include "ui_dashboard/SampleHistory.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace dictra::test {
namespace {

// Drives real windows inside the test process with synthetic key events, then checks what the keys
// changed in the models, the stored preferences, the clipboard and the fake secret store. Each
// test starts from cleared preferences and fresh models, shows one window, waits for the window
// system to activate or expose it, and sends keys to whichever widget holds the focus. The
// dashboard tests move with tabUntil, which presses Tab until a predicate accepts the focused
// widget, so a control that drops out of the tab order fails the test. This limit ends that walk
// when nothing matches.
constexpr int kMaxTabs = 120;

// Presses Tab (in the focused widget, as a user would) until the focus satisfies wanted.
QWidget* tabUntil(QWidget* window, const std::function<bool(QWidget*)>& wanted)
{
    // The focus is tested before the key is sent, so a widget that already has it is returned
    // without a Tab.
    for (int i = 0; i < kMaxTabs; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (focus && wanted(focus))
            return focus;
        // While no widget has the focus, the key goes to the window itself, so the walk can still
        // begin.
        QTest::keyClick(focus ? focus : window, Qt::Key_Tab);
    }
    return nullptr;
}

bool named(QWidget* widget, const char* name)
{
    return widget->objectName() == QLatin1String(name);
}

class KeyboardOnlyTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the bodies can dereference
    // m_models without a check.
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "runs inside scripts/test-env.sh";
        clearPreferences();
        m_models = std::make_unique<Models>(sampleWeek(fixedNow(), 6));
    }

    // GoogleTest builds a new fixture for each test. The windows are locals of the test bodies and
    // are destroyed before the models they were built on.
    std::unique_ptr<Models> m_models;
};

TEST_F(KeyboardOnlyTest, DashboardSettingsChangeAndSaveFromTheKeyboard)
{
    Models& m = *m_models;
    HistoryWindow window(*m.history, *m.hotkeys, *m.editCopy, m.permissions, m.clipboard);
    window.present(); // as the tray, the popover and the pill's menu open it
    // Until its window is active, Qt reports no focus widget, and the Tab walk would have nothing
    // to follow.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QWidget* settingsTab = tabUntil(&window, [](QWidget* w) { return named(w, "sidebarItem_settings"); });
    ASSERT_TRUE(settingsTab) << "Tab never reaches the Settings tab";
    QTest::keyClick(settingsTab, Qt::Key_Space);
    ASSERT_EQ(window.view()->selectedTab(), HistoryView::settingsTab);

    // The output mode not chosen now, picked with Space.
    const auto otherMode = [](QWidget* w) {
        // The cast gives null for other widgets and ends the test there. Asking for an unchecked
        // box makes the Space below a real change, whichever mode the defaults select.
        auto* box = qobject_cast<ClickableBox*>(w);
        return box && box->parentWidget() && named(box->parentWidget(), "outputPicker") && !box->isChecked();
    };
    QWidget* segment = tabUntil(&window, otherMode);
    ASSERT_TRUE(segment) << "Tab never reaches the other output mode";
    const OutputMode before = window.view()->settingsDraft().outputMode;
    QTest::keyClick(segment, Qt::Key_Space);
    const OutputMode chosen = window.view()->settingsDraft().outputMode;
    ASSERT_NE(chosen, before);

    QWidget* save = tabUntil(&window, [](QWidget* w) { return named(w, "saveSettingsButton"); });
    ASSERT_TRUE(save) << "Tab never reaches Save Settings";
    QTest::keyClick(save, Qt::Key_Return);
    // The earlier assertions read only the draft; this one proves that Return on the button
    // carried the draft into the stored preferences.
    EXPECT_EQ(storedText(prefs::kOutputMode), outputmode::rawValue(chosen));
}

TEST_F(KeyboardOnlyTest, HistoryEntriesAreWalkedCopiedAndDeletedWithKeys)
{
    Models& m = *m_models;
    HistoryWindow window(*m.history, *m.hotkeys, *m.editCopy, m.permissions, m.clipboard);
    window.present();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget* historyTab = tabUntil(&window, [](QWidget* w) { return named(w, "sidebarItem_history"); });
    ASSERT_TRUE(historyTab);
    QTest::keyClick(historyTab, Qt::Key_Space);
    // A null from tabUntil stays null through the cast, so one assertion covers both a failed walk
    // and a widget of the wrong type.
    auto* list = qobject_cast<HistoryListView*>(tabUntil(&window, [](QWidget* w) { return named(w, "historyList"); }));
    ASSERT_TRUE(list) << "Tab never reaches the history list";
    const auto* model = qobject_cast<const HistoryListModel*>(list->model());
    // Looks up the current index at each call, so the result follows the selection as the keys
    // move it.
    const auto current = [&] { return model->entryAt(list->currentIndex().row()); };
    ASSERT_TRUE(current()) << "the list takes the focus without a current entry";

    // Down moves to the next entry, over the day captions; Up comes back.
    const QString first = current()->text;
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_TRUE(current());
    const QString second = current()->text;
    EXPECT_NE(second, first);
    QTest::keyClick(list, Qt::Key_End);
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_EQ(current()->text, first);
    // Returns to the second entry, the one whose text the copy is compared with.
    QTest::keyClick(list, Qt::Key_Down);

    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(m.clipboard.text(), second);
    // Taken before the deletion, because afterwards the current entry is a different one.
    const QUuid removed = current()->id;
    const qsizetype entries = m.history->entries().size();
    QTest::keyClick(list, Qt::Key_Delete);
    ASSERT_EQ(m.history->entries().size(), entries - 1);
    for (const TranscriptionEntry& entry : m.history->entries())
        EXPECT_NE(entry.id, removed);
}

TEST_F(KeyboardOnlyTest, ApiKeyWindowSavesOnReturnAndEscapeClosesIt)
{
    Models& m = *m_models;
    AddAPIKeyWindow window(*m.keys, test::storedLinks());
    QSignalSpy added(&window, &AddAPIKeyWindow::keyAdded);
    window.present();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(field) << "the window opens without the key field focused";
    QTest::keyClicks(field, QStringLiteral("sk-test-0123456789abcdefghij"));
    QTest::keyClick(field, Qt::Key_Return);
    // The count is tested first because QSignalSpy::wait only notices signals emitted after it
    // starts. A save completed within the key click would otherwise run into the timeout and fail.
    ASSERT_TRUE(added.count() == 1 || added.wait(5000)) << "Return did not save the key";
    EXPECT_EQ(m.fakeSecrets.writeCount, 1);
    EXPECT_FALSE(window.isVisible());

    window.present();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 5000);
    // The one write is the earlier save with Return, so a second would have come from Escape.
    EXPECT_EQ(m.fakeSecrets.writeCount, 1) << "Escape saved";
}

TEST_F(KeyboardOnlyTest, EscapeClosesThePopover)
{
    Models& m = *m_models;
    AppStateManager state;
    PopoverWindow popover(new PopoverView(state, *m.hotkeys, *m.history, m.clipboard));
    popover.toggleAt({});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popover));
    // Exposure does not guarantee focus, so without a focus widget the popover itself receives the
    // key.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &popover, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!popover.isVisible(), 5000);
}

} // namespace
} // namespace dictra::test
