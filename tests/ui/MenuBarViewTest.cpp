/*
 * Tests the tray popover's view against real state, hotkey and history objects, with fakes for
 * keys, clock and clipboard. Each test changes one of those objects or clicks a button, then reads
 * the labels, the fake clipboard or a map that counts callbacks. The view only reports clicks
 * through its callbacks, so the state stays as the test left it. Placement of the popover window
 * is checked apart from the fixture, as plain arithmetic on rectangles.
 */
#include "ui/popover/MenuBarView.h"

#include "UiTestSupport.h"
#include "core/AppState.h"
#include "core/history/HistoryStore.h"
#include "core/hotkey/HotkeyManager.h"
#include "fakes/FakeClipboard.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeKeySource.h"
#include "fakes/TestSupport.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/StyledButton.h"
#include "ui/popover/PopoverWindow.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace dictra {
namespace {

class MenuBarViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cleared before the hotkey manager and history are created, so that tests start from
        // defaults such as the Ctrl Space hint.
        test::clearPreferences();
        hotkeys = std::make_unique<HotkeyManager>(keys);
        history = std::make_unique<HistoryStore>(clock);
        MenuBarCallbacks cb;
        cb.onStartRecording = [this] { ++calls["start"]; };
        cb.onOpenSettings = [this] { ++calls["settings"]; };
        cb.onOpenHistory = [this] { ++calls["history"]; };
        cb.onQuit = [this] { ++calls["quit"]; };
        view = std::make_unique<MenuBarView>(state, *hotkeys, *history, clipboard, cb);
        view->show();
    }

    template <typename T = QWidget> T* child(const char* name) const
    {
        return view->findChild<T*>(QString::fromLatin1(name));
    }
    QString label(const char* name) const { return child<QLabel>(name)->text(); }
    // Asks whether the block is hidden within the view, so the answer does not depend on the view
    // being on screen.
    bool recentShown() const { return child("popover.recent")->isVisibleTo(view.get()); }

    // The fakes and the state come before the objects built on them, and the view comes after all
    // of these. Reverse destruction therefore removes the view while everything it was given still
    // exists.
    test::FakeKeySource keys;
    test::FakeClock clock;
    test::FakeClipboard clipboard;
    AppStateManager state;
    std::unique_ptr<HotkeyManager> hotkeys;
    std::unique_ptr<HistoryStore> history;
    std::unique_ptr<MenuBarView> view;
    // A key appears only once its callback has run, which lets a test compare the whole map and
    // catch extra calls too.
    std::map<std::string, int> calls;
};

TEST_F(MenuBarViewTest, BadgeFollowsTheState)
{
    EXPECT_EQ(label("popover.badgeText"), QStringLiteral("Ready"));
    state.startRecording();
    EXPECT_EQ(label("popover.badgeText"), QStringLiteral("Recording"));
    state.stopRecording(QStringLiteral("/tmp/a.wav"));
    EXPECT_EQ(label("popover.badgeText"), QStringLiteral("Transcribing"));
    // Two different kinds of error must give the same badge; the kind is not shown here.
    for (const auto& e : {RecordingError::noAPIKey(), RecordingError::networkError(QStringLiteral("x"))}) {
        state.setState(AppState::error(e));
        EXPECT_EQ(label("popover.badgeText"), QStringLiteral("Error"));
    }
}

TEST_F(MenuBarViewTest, HintNamesTheHotkey)
{
    EXPECT_EQ(label("popover.hint"), QStringLiteral("Hold Ctrl Space to start recording"));
    hotkeys->setHotkey(HotkeyType::fnKey);
    EXPECT_EQ(label("popover.hint"), QStringLiteral("Hold fn to start recording"));
    hotkeys->setHotkey(HotkeyType::commandShiftSpace);
    EXPECT_EQ(label("popover.hint"), QStringLiteral("Hold Super Shift Space to start recording"));
}

TEST_F(MenuBarViewTest, TodaysFiguresAndNewestEntry)
{
    EXPECT_EQ(label("popover.entryCount"), QStringLiteral("0"));
    EXPECT_EQ(label("popover.wordCount"), QStringLiteral("0"));
    EXPECT_FALSE(recentShown());

    // Yesterday's entry heads the list but is not counted today.
    clock.set(QDateTime::currentDateTime().addDays(-1));
    // The entry takes its timestamp from the fake clock, so the clock is moved back before adding
    // and forward again afterwards.
    history->addEntry(QStringLiteral("from yesterday three words"));
    clock.set(QDateTime::currentDateTime());
    view->hide();
    view->show(); // opening the popover reads the figures afresh
    EXPECT_EQ(label("popover.entryCount"), QStringLiteral("0"));
    EXPECT_TRUE(recentShown());
    EXPECT_EQ(child<ElidedLabel>("popover.recentText")->text(), QStringLiteral("from yesterday three words"));

    history->addEntry(QStringLiteral("hello there world"));
    history->addEntry(QStringLiteral("second one"));
    EXPECT_EQ(label("popover.entryCount"), QStringLiteral("2"));
    // 3 words from "hello there world" and 2 from "second one" make 5; the four words of
    // yesterday's entry stay out. These labels update without the popover being reopened.
    EXPECT_EQ(label("popover.wordCount"), QStringLiteral("5"));
    EXPECT_EQ(child<ElidedLabel>("popover.recentText")->text(), QStringLiteral("second one"));
    EXPECT_EQ(label("popover.recentTime"),
              QLocale::system().toString(history->entries().first().timestamp.time(), QLocale::ShortFormat));
}

TEST_F(MenuBarViewTest, LongEntryShowsThreeLinesCutAtTheEnd)
{
    QStringList lines;
    for (int i = 1; i <= 10; ++i)
        lines << QStringLiteral("line %1 of a long dictation").arg(i);
    history->addEntry(lines.join(QLatin1Char('\n')));
    auto* text = child<ElidedLabel>("popover.recentText");
    // Stops the test before the indexes 0 and 2 below could run past a shorter list.
    ASSERT_EQ(text->visibleLines().size(), 3);
    EXPECT_TRUE(text->visibleLines()[0].startsWith(QStringLiteral("line 1")));
    // 0x2026 is the ellipsis character: the third line carries the mark for the seven lines left
    // out.
    EXPECT_TRUE(text->visibleLines()[2].endsWith(QChar(0x2026)));
    EXPECT_TRUE(text->isElided());
}

TEST_F(MenuBarViewTest, CopyPutsTheTextOnTheClipboardAndShowsTheCheck)
{
    history->addEntry(QStringLiteral("copy me exactly"));
    // Shortened so the check's whole lifetime fits in the waits below.
    view->setCopyFeedbackDuration(150);
    auto* copy = child<StyledButton>("popover.copy");
    EXPECT_EQ(copy->symbol(), QStringLiteral("doc.on.doc"));
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(clipboard.writes, QStringList{QStringLiteral("copy me exactly")});
    EXPECT_TRUE(view->copiedLast());
    EXPECT_EQ(copy->symbol(), QStringLiteral("checkmark"));
    // A second copy within the time does not extend the first one's timer.
    QTest::qWait(100);
    QTest::mouseClick(copy, Qt::LeftButton);
    // About 180 ms have now passed since the first click, beyond its 150 ms. Had the second click
    // at 100 ms restarted the timer, the check would have stayed until about 250 ms.
    QTest::qWait(80);
    EXPECT_FALSE(view->copiedLast());
    EXPECT_EQ(copy->symbol(), QStringLiteral("doc.on.doc"));

    // A refused clipboard write shows no check.
    QTest::qWait(100);
    // By now some 280 ms have passed, so no timer from either earlier click can still affect the
    // result.
    clipboard.failWrites = true;
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_FALSE(view->copiedLast());
}

TEST_F(MenuBarViewTest, ButtonsCallTheirCallbacks)
{
    for (const char* name : {"popover.start", "popover.settings", "popover.dashboard", "popover.quit"})
        QTest::mouseClick(child(name), Qt::LeftButton);
    // The dashboard button is the one that runs onOpenHistory. Comparing the full map also fails
    // on a doubled or unexpected call.
    EXPECT_EQ(calls, (std::map<std::string, int>{{"history", 1}, {"quit", 1}, {"settings", 1}, {"start", 1}}));
    EXPECT_EQ(state.state(), AppState::idle()); // the view changes no state itself
}

TEST(PopoverPlacement, UnderTheIconOrAtThePointerInsideTheScreen)
{
    const QRect screen(0, 0, 1280, 800);
    // The results fit a popover 300 wide and 420 high with a gap of 6. The icon's centre is x =
    // 611, so left is 611 - 150 = 461 and top is 24 + 6 = 30. At the bottom, top is 776 - 6 - 420
    // = 350. On the right, 1269 - 150 = 1119 is pulled back to 1280 - 300 = 980. At the pointer,
    // 100 - 150 = -50 becomes 0.
    EXPECT_EQ(PopoverWindow::placement(QRect(600, 0, 24, 24), {}, screen), QPoint(461, 30));
    // Tray at the bottom: above the icon.
    EXPECT_EQ(PopoverWindow::placement(QRect(600, 776, 24, 24), {}, screen), QPoint(461, 350));
    // Icon at the right edge: kept on screen.
    EXPECT_EQ(PopoverWindow::placement(QRect(1260, 0, 20, 24), {}, screen).x(), 980);
    // No geometry: at the pointer.
    EXPECT_EQ(PopoverWindow::placement(QRect(), QPoint(100, 100), screen), QPoint(0, 106));
}

TEST_F(MenuBarViewTest, Screenshots)
{
    test::saveScreenshot(*view, QStringLiteral("popover-empty"));
    history->addEntry(QStringLiteral("Morning standup notes: ship the pill polish today."));
    history->addEntry(QStringLiteral("Thanks for the quick review! I pushed the fixes for the tray popover and the API "
                                     "key window, and the screenshots are in the docs folder now. Let me know if the "
                                     "spacing looks right on your HiDPI screen."));
    // Clicked just before the capture, so the picture can show the copy button with its check.
    QTest::mouseClick(child("popover.copy"), Qt::LeftButton);
    test::saveScreenshot(*view, QStringLiteral("popover-entries"));
}

} // namespace
} // namespace dictra
