// SPDX-License-Identifier: MIT
#include "ui/popover/PopoverView.h"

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
#include <QTimer>
#include <cstdlib>
#include <gtest/gtest.h>

namespace dictra {
namespace {

// Checks PopoverView from the outside: the tests change its models or click its named child
// widgets, then read the labels, the fake clipboard and the tally of emitted signals. The fixture
// builds a new view for each test over its own state, hotkey and history objects, fed by fake
// keys, clock and clipboard. Apart from one hide and show, the tests never ask for a refresh, so
// they also prove that the view follows its models by itself. The last test needs no view, as it
// checks the popover's screen placement as plain geometry over a table of cases.
class PopoverViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cleared before the models are built, so that nothing an earlier test stored is there
        // when they start.
        test::clearPreferences();
        hotkeys = std::make_unique<HotkeyManager>(keys);
        history = std::make_unique<HistoryStore>(clock);
        view = std::make_unique<PopoverView>(state, *hotkeys, *history, clipboard);
        // The returned lambda keeps the pointer by value, which is fine for string literals, as
        // they live as long as the program.
        const auto count = [this](const char* name) { return [this, name] { ++calls[name]; }; };
        QObject::connect(view.get(), &PopoverView::startRecordingRequested, count("start"));
        QObject::connect(view.get(), &PopoverView::openSettingsRequested, count("settings"));
        QObject::connect(view.get(), &PopoverView::openHistoryRequested, count("history"));
        QObject::connect(view.get(), &PopoverView::quitRequested, count("quit"));
        view->show();
    }

    template <typename T = QWidget> T* child(const char* name) const
    {
        // Both the object name and the type must match, otherwise the result is null. label() and
        // recentShown() dereference it at once, so they need names that exist in the view.
        return view->findChild<T*>(QString::fromLatin1(name));
    }
    QString label(const char* name) const { return child<QLabel>(name)->text(); }
    // isVisibleTo() asks whether the widget would show if the view did, so the answer does not
    // depend on the view itself being on screen.
    bool recentShown() const { return child("popover.recent")->isVisibleTo(view.get()); }

    // The order of these members matters: they are destroyed in reverse, so the view goes before
    // the history, hotkeys, state and clipboard it was built on.
    test::FakeKeySource keys;
    test::FakeClock clock;
    test::FakeClipboard clipboard;
    AppStateManager state;
    std::unique_ptr<HotkeyManager> hotkeys;
    std::unique_ptr<HistoryStore> history;
    std::unique_ptr<PopoverView> view;
    // A signal that was not emitted has no entry at all, because operator[] creates one, starting
    // from zero, at the first emission.
    std::map<std::string, int> calls;
};

TEST_F(PopoverViewTest, BadgeFollowsTheState)
{
    EXPECT_EQ(label("popover.badgeText"), QStringLiteral("Ready"));
    state.startRecording();
    EXPECT_EQ(label("popover.badgeText"), QStringLiteral("Recording"));
    state.stopRecording(QStringLiteral("/tmp/a.wav"));
    EXPECT_EQ(label("popover.badgeText"), QStringLiteral("Transcribing"));
    // Two different errors give the same badge word, so the badge tells the kind of state and not
    // its cause.
    for (const auto& e : {RecordingError::noAPIKey(), RecordingError::networkError(QStringLiteral("x"))}) {
        state.setState(AppState::error(e));
        EXPECT_EQ(label("popover.badgeText"), QStringLiteral("Error"));
    }
}

TEST_F(PopoverViewTest, HintNamesTheHotkey)
{
    EXPECT_EQ(label("popover.hint"), QStringLiteral("Hold Ctrl Space to start recording"));
    // The hint must change while the view stays open, as nothing reopens it between the two calls.
    hotkeys->setHotkey(HotkeyType::fnKey);
    EXPECT_EQ(label("popover.hint"), QStringLiteral("Hold fn to start recording"));
    hotkeys->setHotkey(HotkeyType::commandShiftSpace);
    EXPECT_EQ(label("popover.hint"), QStringLiteral("Hold Super Shift Space to start recording"));
}

TEST_F(PopoverViewTest, TodaysFiguresAndNewestEntry)
{
    EXPECT_EQ(label("popover.entryCount"), QStringLiteral("0"));
    EXPECT_EQ(label("popover.wordCount"), QStringLiteral("0"));
    EXPECT_FALSE(recentShown());

    // Yesterday's entry heads the list but is not counted today.
    clock.set(QDateTime::currentDateTime().addDays(-1));
    // The entry takes its time from the fake clock, so setting the clock back first is what dates
    // it yesterday.
    history->addEntry(QStringLiteral("from yesterday three words"));
    clock.set(QDateTime::currentDateTime());
    view->hide();
    view->show(); // opening the popover reads the figures afresh
    // The count is still 0 while the recent entry is shown: the figures cover today only, the
    // newest entry may be of any day.
    EXPECT_EQ(label("popover.entryCount"), QStringLiteral("0"));
    EXPECT_TRUE(recentShown());
    EXPECT_EQ(child<ElidedLabel>("popover.recentText")->text(), QStringLiteral("from yesterday three words"));

    // From here the view stays open, so these additions must reach the labels without a new
    // show().
    history->addEntry(QStringLiteral("hello there world"));
    history->addEntry(QStringLiteral("second one"));
    EXPECT_EQ(label("popover.entryCount"), QStringLiteral("2"));
    // "hello there world" has 3 words and "second one" has 2, which makes 5; the 4 words of
    // yesterday are left out.
    EXPECT_EQ(label("popover.wordCount"), QStringLiteral("5"));
    EXPECT_EQ(child<ElidedLabel>("popover.recentText")->text(), QStringLiteral("second one"));
    // The expected text is built with the system locale's short format, so the test holds under
    // 12-hour and 24-hour settings alike.
    EXPECT_EQ(label("popover.recentTime"),
              QLocale::system().toString(history->entries().first().timestamp.time(), QLocale::ShortFormat));
}

TEST_F(PopoverViewTest, LongEntryShowsThreeLinesCutAtTheEnd)
{
    QStringList lines;
    for (int i = 1; i <= 10; ++i)
        lines << QStringLiteral("line %1 of a long dictation").arg(i);
    history->addEntry(lines.join(QLatin1Char('\n')));
    auto* text = child<ElidedLabel>("popover.recentText");
    // Asserted and not just expected, because the next lines index elements 0 and 2.
    ASSERT_EQ(text->visibleLines().size(), 3);
    EXPECT_TRUE(text->visibleLines()[0].startsWith(QStringLiteral("line 1")));
    // 0x2026 is the ellipsis character; it stands on the third line since seven of the ten lines
    // are left out.
    EXPECT_TRUE(text->visibleLines()[2].endsWith(QChar(0x2026)));
    EXPECT_TRUE(text->isElided());
}

TEST_F(PopoverViewTest, CopyPutsTheTextOnTheClipboardAndShowsTheCheck)
{
    history->addEntry(QStringLiteral("copy me exactly"));
    view->setCopyFeedbackDuration(100);
    auto* copy = child<StyledButton>("popover.copy");
    EXPECT_EQ(copy->symbol(), QStringLiteral("copy"));
    QTest::mouseClick(copy, Qt::LeftButton);
    // The whole list is compared, so a second write from one click would fail as well.
    EXPECT_EQ(clipboard.writes, QStringList{QStringLiteral("copy me exactly")});
    EXPECT_TRUE(view->copiedLast());
    EXPECT_EQ(copy->symbol(), QStringLiteral("check"));
    // A second copy within the time does not extend the first one's timer: after the first copy's
    // time (a marker started just after it fires after it), the check is gone, though the second
    // copy's own time is far from over.
    bool shownAtMarker = true;
    // The flag starts as true, so the later expectation holds only if this timer has fired and
    // found the check gone.
    QTimer::singleShot(100, view.get(), [&] { shownAtMarker = view->copiedLast(); });
    // Set before the second click: were that click to restart the timer, the check would stay for
    // 60 seconds and the 5 second wait below would fail.
    view->setCopyFeedbackDuration(60000);
    QTest::mouseClick(copy, Qt::LeftButton);
    // A click while the check is still shown copies again; only the feedback is left alone.
    EXPECT_EQ(clipboard.writes.size(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->copiedLast(); }, 5000));
    EXPECT_FALSE(shownAtMarker);
    EXPECT_EQ(copy->symbol(), QStringLiteral("copy"));

    // A refused clipboard write shows no check.
    clipboard.failWrites = true;
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_FALSE(view->copiedLast());
}

TEST_F(PopoverViewTest, ButtonsEmitTheirRequests)
{
    for (const char* name : {"popover.start", "popover.settings", "popover.dashboard", "popover.quit"})
        QTest::mouseClick(child(name), Qt::LeftButton);
    // Comparing the whole map also catches a request emitted twice or by the wrong button. The
    // dashboard button is the one counted as "history".
    EXPECT_EQ(calls, (std::map<std::string, int>{{"history", 1}, {"quit", 1}, {"settings", 1}, {"start", 1}}));
    EXPECT_EQ(state.state(), AppState::idle()); // the view changes no state itself
}

TEST(PopoverPlacement, UnderTheIconOrAtThePointerInsideTheScreen)
{
    const QRect screen(0, 0, 1280, 800);
    const QSize size(PopoverView::kWidth, PopoverView::kHeight);
    // placement() gives only the top left corner, so the fixed popover size is added to get a
    // rectangle that can be tested.
    const auto placed = [&](const QRect& icon, QPoint pointer = {}) {
        return QRect(PopoverWindow::placement(icon, pointer, screen), size);
    };
    // QRect::center() rounds to whole pixels, so two centred rectangles of odd and even width can
    // differ by one.
    const auto centredOn = [](const QRect& popover, int x) { return std::abs(popover.center().x() - x) <= 1; };

    // The bottom tray icon covers rows 776 to 799, the last one of the screen, so the popover can
    // only go above it. The icon at the right edge has its centre at x 1269, ten pixels from the
    // last column, so a centred popover would stick out.
    const struct {
        const char* where;
        QRect icon;
        QPoint pointer;
        bool above;   // the popover opens above the icon or pointer (else below it)
        bool centred; // it is centred on the icon or pointer (else pushed inside the screen)
    } cases[] = {
        {"tray at the top", QRect(600, 0, 24, 24), {}, false, true},
        {"tray at the bottom", QRect(600, 776, 24, 24), {}, true, true},
        {"icon at the right edge", QRect(1260, 0, 20, 24), {}, false, false},
        {"icon at the left edge", QRect(0, 0, 20, 24), {}, false, false},
        {"no geometry: at the pointer", QRect(), QPoint(100, 100), false, false},
        {"no geometry, pointer low", QRect(), QPoint(640, 700), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const QRect popover = placed(c.icon, c.pointer);
        // A default QRect is invalid, which marks the cases without icon geometry. There a one
        // pixel rectangle at the pointer stands for the icon, and the same checks serve both
        // kinds.
        const QRect anchor = c.icon.isValid() ? c.icon : QRect(c.pointer, QSize(1, 1));
        EXPECT_TRUE(screen.contains(popover)) << popover.x() << ',' << popover.y();
        EXPECT_FALSE(popover.intersects(anchor)) << "covers what was clicked";
        // bottom() is the last row inside a rectangle, so the strict comparisons mean that popover
        // and anchor share no row.
        if (c.above)
            EXPECT_LT(popover.bottom(), anchor.top());
        else
            EXPECT_GT(popover.top(), anchor.bottom());
        // Close to it: a small gap, not the far side of the screen.
        EXPECT_LE(c.above ? anchor.top() - popover.bottom() : popover.top() - anchor.bottom(), 16);
        // Compared with the expected value in both directions: a popover at a screen edge that was
        // still centred would fail too.
        EXPECT_EQ(centredOn(popover, anchor.center().x()), c.centred);
    }
}
} // namespace
} // namespace dictra
