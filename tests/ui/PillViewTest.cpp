// SPDX-License-Identifier: MIT
#include "ui/pill/PillView.h"

#include "UiTestSupport.h"
#include "core/AppState.h"
#include "core/hotkey/HotkeyManager.h"
#include "fakes/FakeKeySource.h"
#include "fakes/TestSupport.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/Spinner.h"
#include "ui/common/Spring.h"
#include "ui/common/StyledButton.h"
#include "ui/pill/RecordingBars.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace dictra {
namespace {

using Branch = PillView::Branch;

// Runs a real pill view on a real state manager and hotkey manager, with every request signal
// counted by name in one map. Tests change the state or hover, then check which branch and page
// the view shows, or click and check which requests came out. The requests are only counted and
// never carried out, so a click on stop leaves the state recording until the test itself moves it
// on.
class PillViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::clearPreferences();
        // With animations off the pill takes its target shape at once, so pillRect() can be used
        // for clicks without waiting. The switch is shared by all springs in the process, which is
        // why TearDown turns it on again.
        SpringAnimation::setAnimationsEnabled(false);
        hotkeys = std::make_unique<HotkeyManager>(keys);
        view = std::make_unique<PillView>(state, *hotkeys);
        // Builds one counting slot per signal. The inner lambda keeps only the name pointer, which
        // stays valid because the names are string literals.
        const auto count = [this](const char* name) { return [this, name] { ++calls[name]; }; };
        QObject::connect(view.get(), &PillView::startRecordingRequested, count("start"));
        QObject::connect(view.get(), &PillView::stopRecordingRequested, count("stop"));
        QObject::connect(view.get(), &PillView::cancelRecordingRequested, count("cancel"));
        QObject::connect(view.get(), &PillView::retryRequested, count("retry"));
        QObject::connect(view.get(), &PillView::openSettingsRequested, count("settings"));
        QObject::connect(view.get(), &PillView::discardRequested, count("discard"));
        QObject::connect(view.get(), &PillView::openHistoryRequested, count("history"));
        QObject::connect(view.get(), &PillView::quitRequested, count("quit"));
        view->show();
    }
    void TearDown() override { SpringAnimation::setAnimationsEnabled(true); }

    template <typename T = QWidget> T* child(const char* name) const
    {
        return view->findChild<T*>(QString::fromLatin1(name));
    }
    // A missing child also counts as not shown, which is why the pointer is tested before use.
    bool shown(const char* name) const
    {
        QWidget* w = child(name);
        return w && w->isVisibleTo(view.get());
    }
    // Uses the current shape, not the target, and is worked out on each call, so it follows the
    // pill when the branch changes.
    QPoint pillCentre() const { return view->pillRect().center().toPoint(); }
    // The path goes in before the error, so it is already in place when the view reacts to the
    // state change. Every error then has a recording behind it, and the buttons differ only by the
    // kind of error.
    void toError(const RecordingError& e)
    {
        state.setCurrentRecordingPath(QStringLiteral("/tmp/x.wav"));
        state.setState(AppState::error(e));
    }

    test::FakeKeySource keys;
    AppStateManager state;
    std::unique_ptr<HotkeyManager> hotkeys;
    std::unique_ptr<PillView> view;
    std::map<std::string, int> calls;
};

TEST_F(PillViewTest, EachStateShowsItsBranch)
{
    // Every shape is centred and rests on the bottom edge of the window; the collapsed bar is the
    // smallest of them.
    const auto expectCentredOnTheBottom = [this] {
        // A QRectF's bottom is top plus height, without the off-by-one of QRect, so it can be
        // compared with the window height directly.
        const QRectF r = view->targetPillRect();
        EXPECT_DOUBLE_EQ(r.center().x(), PillView::kWidth / 2.0);
        EXPECT_DOUBLE_EQ(r.bottom(), PillView::kHeight);
    };
    EXPECT_EQ(view->branch(), Branch::collapsed);
    expectCentredOnTheBottom();
    const QRectF collapsed = view->targetPillRect();
    EXPECT_EQ(view->toolTip(), QStringLiteral("Click or hold Ctrl Space to start dictating"));
    for (const char* page : {"pill.idle", "pill.recording", "pill.transcribing", "pill.error"})
        EXPECT_FALSE(shown(page)) << page;

    // The state is idle all along: hovering alone switches between the collapsed bar and the idle
    // capsule. The tooltip belongs to the bar, as the capsule shows the hotkey itself.
    view->setHovering(true);
    EXPECT_EQ(view->branch(), Branch::idle);
    EXPECT_TRUE(shown("pill.idle"));
    EXPECT_EQ(child<QLabel>("pill.hotkeySymbol")->text(), QStringLiteral("Ctrl Space"));
    EXPECT_TRUE(view->toolTip().isEmpty());
    expectCentredOnTheBottom();
    EXPECT_GT(view->targetPillRect().width(), collapsed.width());
    EXPECT_GT(view->targetPillRect().height(), collapsed.height());
    view->setHovering(false);
    EXPECT_EQ(view->branch(), Branch::collapsed);

    state.startRecording();
    EXPECT_EQ(view->branch(), Branch::recording);
    EXPECT_TRUE(shown("pill.stop") && shown("pill.cancel") && shown("pill.bars"));
    EXPECT_EQ(view->targetPillRect().width(), PillView::kWidth); // spans the window
    expectCentredOnTheBottom();
    // Hovering has no effect on the branch once a recording runs.
    view->setHovering(true);
    EXPECT_EQ(view->branch(), Branch::recording);

    state.stopRecording(QStringLiteral("/tmp/a.wav"));
    EXPECT_EQ(view->branch(), Branch::transcribing);
    EXPECT_TRUE(shown("pill.spinner"));
    EXPECT_FALSE(shown("pill.stop"));
    EXPECT_LT(view->targetPillRect().width(), PillView::kWidth);
    expectCentredOnTheBottom();
}

// The words of a live dictation: the latest on one line in place of "Recording...", also in the
// description a screen reader hears; gone with the recording, and never shown outside one.
TEST_F(PillViewTest, LiveWordsShowTheLatestOnOneLineWhileRecording)
{
    // Still idle here, so the text is dropped and not kept for the next recording.
    view->setLiveText(QStringLiteral("ignored"));
    EXPECT_TRUE(view->liveText().isEmpty()) << "no recording";
    state.setState(AppState::recording());
    auto* text = child<QLabel>("pill.recordingText");
    const QString many = QStringLiteral("one two three four five six seven eight nine ten eleven twelve thirteen "
                                        "fourteen fifteen sixteen seventeen eighteen nineteen twenty");
    view->setLiveText(QStringLiteral("Hello"));
    EXPECT_EQ(text->text(), QStringLiteral("Hello"));
    EXPECT_EQ(view->accessibleDescription(), QStringLiteral("Hello"));
    // Twenty words plus a line break are too long for the pill. The break must become a space,
    // giving "twenty line" at the end, and words at the front are cut so that the newest stay
    // readable.
    view->setLiveText(many + QStringLiteral("\nline"));
    EXPECT_FALSE(text->text().contains(u'\n'));
    EXPECT_TRUE(text->text().endsWith(QStringLiteral("twenty line"))) << text->text().toStdString();
    EXPECT_LT(text->text().size(), many.size()) << "the beginning gives way";
    EXPECT_EQ(view->accessibleDescription(), text->text());
    state.setState(AppState::transcribing());
    // Leaving the recording state empties the live words, so the next recording opens with the
    // default text and not with the last dictation.
    EXPECT_TRUE(view->liveText().isEmpty());
    state.setState(AppState::idle());
    state.setState(AppState::recording());
    EXPECT_EQ(text->text(), QStringLiteral("Recording..."));
}

// An edit's instruction: the pill says it listens for one, and that it edits while it waits.
TEST_F(PillViewTest, AnInstructionIsListenedForAndThenEdited)
{
    // The editing flag is set before the state changes, so the view already knows it when it picks
    // the texts for recording and transcribing.
    state.setEditing(true);
    state.setState(AppState::recording());
    EXPECT_EQ(child<QLabel>("pill.recordingText")->text(), QStringLiteral("Listening for an instruction"));
    EXPECT_EQ(view->accessibleName(), QStringLiteral("Listening for an instruction"));
    state.setState(AppState::transcribing());
    EXPECT_EQ(child<QLabel>("pill.transcribingText")->text(), QStringLiteral("Editing..."));
    // Cleared before the next recording, which must then show the ordinary text again.
    state.setEditing(false);
    state.setState(AppState::idle());
    state.setState(AppState::recording());
    EXPECT_EQ(child<QLabel>("pill.recordingText")->text(), QStringLiteral("Recording..."));
}

TEST_F(PillViewTest, RetryOnlyForRetryableErrors)
{
    // Retry is offered for four kinds: a failed transcription, a timeout, a network error and an
    // empty result. Problems with the microphone, the key, the recording, the model or an edit do
    // not offer it.
    const std::vector<std::pair<RecordingError, bool>> cases = {
        {RecordingError::microphonePermissionDenied(), false},
        {RecordingError::microphoneUnavailable(), false},
        {RecordingError::invalidAPIKey(), false},
        {RecordingError::noAPIKey(), false},
        {RecordingError::recordingFailed(QStringLiteral("disk full")), false},
        {RecordingError::transcriptionFailed(QStringLiteral("bad audio")), true},
        {RecordingError::transcriptionTimeout(), true},
        {RecordingError::networkError(QStringLiteral("offline")), true},
        {RecordingError::emptyTranscription(), true},
        {RecordingError::modelUnavailable(QStringLiteral("gpt-4o-transcribe")), false},
        {RecordingError::editNotApplied(QStringLiteral("Nothing was replaced: the answer was empty")), false},
    };
    // The same view goes from one error straight to the next, so a button shown for one must also
    // disappear for another. From emptyTranscription to modelUnavailable, for example, retry goes
    // and settings appears, while discard stays throughout.
    for (const auto& [error, retryable] : cases) {
        toError(error);
        SCOPED_TRACE(error.errorDescription().toStdString());
        EXPECT_EQ(view->branch(), Branch::error);
        EXPECT_EQ(child<ElidedLabel>("pill.errorText")->text(), error.errorDescription());
        EXPECT_EQ(shown("pill.retry"), retryable);
        EXPECT_EQ(shown("pill.settings"), error.kind() == RecordingError::Kind::modelUnavailable);
        EXPECT_TRUE(shown("pill.discard"));
    }
}

TEST_F(PillViewTest, AModelTheServiceDoesNotOfferLeadsToSettings)
{
    toError(RecordingError::modelUnavailable(QStringLiteral("gpt-4o-transcribe")));
    EXPECT_EQ(child<ElidedLabel>("pill.errorText")->text(),
              QStringLiteral("The service does not offer the model gpt-4o-transcribe to this key (it may have been "
                             "retired, or your project has no access to it). Choose another model in Settings."));
    QTest::mouseClick(child("pill.settings"), Qt::LeftButton);
    EXPECT_EQ(calls["settings"], 1);
    // Indexing a std::map creates a missing entry with 0, so a request that never came reads as
    // zero.
    EXPECT_EQ(calls["retry"], 0);
}

TEST_F(PillViewTest, LongErrorIsOneTruncatedLine)
{
    // 300 letters without a space leave no place to wrap, so the text has to be cut with an
    // ellipsis while the pill stays within the window's width.
    toError(RecordingError::networkError(QString(300, QLatin1Char('x'))));
    auto* text = child<ElidedLabel>("pill.errorText");
    ASSERT_EQ(text->visibleLines().size(), 1);
    EXPECT_TRUE(text->isElided());
    EXPECT_TRUE(text->visibleLines().first().endsWith(QChar(0x2026)));
    EXPECT_LE(view->targetPillRect().width(), PillView::kWidth);
}

TEST_F(PillViewTest, ClickingThePillStartsOnlyWhileIdle)
{
    test::click(*view, pillCentre()); // the collapsed bar
    EXPECT_EQ(calls["start"], 1);
    view->setHovering(true);
    test::click(*view, pillCentre()); // the idle capsule
    EXPECT_EQ(calls["start"], 2);

    // A click that lands after the state has left idle starts nothing.
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, pillCentre());
    // The state changes between press and release. The release point is computed again and lies
    // inside the new recording shape, so only the state can be what prevents a start.
    state.startRecording();
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, pillCentre());
    EXPECT_EQ(calls["start"], 2);

    // A click on the transparent part of the window is not a click on the pill.
    state.cancelRecording();
    // Back to the collapsed bar, which is small and sits at the bottom centre, far from the point
    // (5, 5) clicked next.
    view->setHovering(false);
    test::click(*view, QPoint(5, 5));
    EXPECT_EQ(calls["start"], 2);
}

TEST_F(PillViewTest, ButtonsEmitTheirRequests)
{
    state.startRecording();
    child<StyledButton>("pill.stop")->click();
    // The stop click above was only counted, so the view is still recording when cancel is
    // clicked.
    child<StyledButton>("pill.cancel")->click();
    EXPECT_EQ(calls["stop"], 1);
    EXPECT_EQ(calls["cancel"], 1);

    // Stop asks for nothing once the state is no longer recording; cancel asks in any case.
    state.stopRecording(QStringLiteral("/tmp/a.wav"));
    // The stop button is hidden while transcribing, but click() still reaches it. This checks the
    // state test behind the signal, not just that the button is out of sight.
    child<StyledButton>("pill.stop")->click();
    child<StyledButton>("pill.cancel")->click();
    EXPECT_EQ(calls["stop"], 1);
    EXPECT_EQ(calls["cancel"], 2);

    toError(RecordingError::transcriptionTimeout());
    QTest::mouseClick(child("pill.retry"), Qt::LeftButton);
    QTest::mouseClick(child("pill.discard"), Qt::LeftButton);
    EXPECT_EQ(calls["retry"], 1);
    EXPECT_EQ(calls["discard"], 1);
    // Clicks on the buttons must not also count as clicks on the pill around them.
    EXPECT_EQ(calls["start"], 0);
}

// A page is laid out while it is shown (its layout is off while hidden): every page shown, hidden
// and shown again has its texts and buttons inside it at their full size.
TEST_F(PillViewTest, EachPageIsLaidOutWhenShownAgain)
{
    const auto expectLaidOut = [this](const char* pageName) {
        SCOPED_TRACE(pageName);
        QWidget* page = child(pageName);
        // A failed ASSERT leaves only this lambda, so the remaining pages are still checked.
        ASSERT_TRUE(page && page->isVisibleTo(view.get()));
        EXPECT_GT(page->width(), 0);
        for (auto* label : page->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(page))
                continue;
            EXPECT_TRUE(page->rect().contains(label->geometry())) << label->text().toStdString();
            // A label narrower than its size hint would have its text clipped even though it lies
            // inside the page.
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        }
        for (auto* button : page->findChildren<StyledButton*>()) {
            if (button->isVisibleTo(page)) {
                EXPECT_TRUE(page->rect().contains(button->geometry())) << button->objectName().toStdString();
            }
        }
    };
    // The first round shows each page for the first time; the second proves that a page hidden in
    // between is laid out again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        view->setHovering(true);
        expectLaidOut("pill.idle");
        view->setHovering(false);
        state.startRecording();
        expectLaidOut("pill.recording");
        state.stopRecording(QStringLiteral("/tmp/a.wav"));
        expectLaidOut("pill.transcribing");
        toError(RecordingError::transcriptionTimeout());
        expectLaidOut("pill.error");
        // Hides the error page and returns to the starting state, so that hovering brings up the
        // idle page in the next round.
        state.setState(AppState::idle());
    }
}

TEST_F(PillViewTest, ContextMenuReachesDashboardAndQuit)
{
    // Made on the first right-click, and the same menu each time after.
    EXPECT_EQ(view->findChild<QMenu*>(), nullptr);
    // One event on the stack serves both right-clicks, because sendEvent delivers at once and does
    // not take ownership.
    QContextMenuEvent click(QContextMenuEvent::Mouse, pillCentre(), view->mapToGlobal(pillCentre()));
    QCoreApplication::sendEvent(view.get(), &click);
    QMenu* menu = view->findChild<QMenu*>(QStringLiteral("pill.menu"));
    ASSERT_NE(menu, nullptr);
    // The menu is still open after sendEvent has returned, so opening it does not block until a
    // choice is made.
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
    QCoreApplication::sendEvent(view.get(), &click);
    EXPECT_EQ(view->contextMenu(), menu);
    EXPECT_TRUE(menu->isVisible());
    menu->hide();

    const QList<QAction*> actions = view->contextMenu()->actions();
    // The separator is an action too, so two entries make three. The check also guards the indexes
    // below.
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Settings"));
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), QStringLiteral("Quit Dictra"));
    actions[0]->trigger();
    actions[2]->trigger();
    // The entry labelled Settings emits openHistoryRequested, so it is counted under "history" and
    // not under "settings".
    EXPECT_EQ(calls["history"], 1);
    EXPECT_EQ(calls["quit"], 1);
}

TEST_F(PillViewTest, UnconnectedViewChangesNoState)
{
    view.reset(); // only the bare view below listens to the state
    AppStateManager own;
    PillView bare(own, *hotkeys);
    bare.show();
    // The click emits a start request that nobody receives, so the state has to stay idle.
    test::click(bare, bare.pillRect().center().toPoint());
    EXPECT_EQ(own.state(), AppState::idle()); // the view changes no state itself

    own.startRecording();
    bare.findChild<StyledButton*>(QStringLiteral("pill.stop"))->click();
    bare.findChild<StyledButton*>(QStringLiteral("pill.cancel"))->click();
    EXPECT_EQ(own.state().kind(), AppState::Kind::recording);
    EXPECT_EQ(bare.branch(), Branch::recording);
    // No right-click came before this, so contextMenu() has to create the menu by itself when
    // asked.
    for (QAction* a : bare.contextMenu()->actions())
        a->trigger();
    EXPECT_EQ(own.state().kind(), AppState::Kind::recording);
    // The map is empty only if no signal was counted and nobody indexed it, so no calls["..."]
    // lookup may be placed before this line.
    EXPECT_TRUE(calls.empty()) << "the fixture's receivers were reached";

    // The view still answers the state afterwards.
    own.stopRecording(QStringLiteral("/tmp/a.wav"));
    EXPECT_EQ(bare.branch(), Branch::transcribing);
}

TEST_F(PillViewTest, HotkeyChangeUpdatesSymbolAndTooltip)
{
    // fnKey comes first, so that controlSpace, the default, is tested as a real change and not as
    // the value already set.
    const std::vector<std::pair<HotkeyType, QString>> cases = {
        {HotkeyType::fnKey, QStringLiteral("fn")},
        {HotkeyType::controlSpace, QStringLiteral("Ctrl Space")},
        {HotkeyType::optionSpace, QStringLiteral("Alt Space")},
        {HotkeyType::commandShiftSpace, QStringLiteral("Super Shift Space")},
    };
    for (const auto& [type, symbol] : cases) {
        hotkeys->setHotkey(type);
        EXPECT_EQ(view->toolTip(), QStringLiteral("Click or hold ") + symbol + QStringLiteral(" to start dictating"));
        EXPECT_EQ(child<QLabel>("pill.hotkeySymbol")->text(), symbol);
    }
}

TEST_F(PillViewTest, AnimatesOnlyWhileSomethingHappens)
{
    // Undoes the switch-off from SetUp, since this test is about the animations themselves.
    SpringAnimation::setAnimationsEnabled(true);
    view->setHovering(true);
    EXPECT_TRUE(view->hasRunningAnimation()); // the spring toward the capsule
    // The hover is reversed while the spring is still running; the pill must come to rest all the
    // same, within 5 seconds.
    view->setHovering(false);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !view->hasRunningAnimation(); }, 5000));
    // At rest no timer below the view may keep ticking, or an idle pill would go on waking the
    // process.
    for (const QTimer* timer : view->findChildren<QTimer*>())
        EXPECT_FALSE(timer->isActive());

    state.startRecording();
    auto* bars = child<RecordingBars>("pill.bars");
    EXPECT_TRUE(bars->isAnimating());
    // With the microphone hearing something every bar rises, and stays between rest and peak.
    std::vector<bool> moved(RecordingBars::kCount, false);
    const bool allMoved = QTest::qWaitFor(
        [&] {
            // The level is fed again on every poll, as a microphone would do, and the height
            // limits are checked each time as well.
            view->setInputLevel(0.2f, 0.6f);
            for (int i = 0; i < RecordingBars::kCount; ++i) {
                EXPECT_GE(bars->barHeight(i), RecordingBars::kRestHeight);
                EXPECT_LE(bars->barHeight(i), RecordingBars::kMaxPeak);
                if (bars->barHeight(i) > RecordingBars::kRestHeight)
                    moved[std::size_t(i)] = true;
            }
            return std::find(moved.begin(), moved.end(), false) == moved.end();
        },
        5000);
    EXPECT_TRUE(allMoved);

    state.stopRecording(QStringLiteral("/tmp/a.wav"));
    // The change of state stops the bars at once and hands the movement over to the spinner.
    EXPECT_FALSE(bars->isAnimating());
    EXPECT_TRUE(child<Spinner>("pill.spinner")->isSpinning());

    state.setState(AppState::idle());
    // The shrinking to the collapsed bar is animated, so the end of all movement is waited for
    // before the spinner is checked.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !view->hasRunningAnimation(); }, 5000));
    EXPECT_FALSE(child<Spinner>("pill.spinner")->isSpinning());
}

} // namespace
} // namespace dictra
