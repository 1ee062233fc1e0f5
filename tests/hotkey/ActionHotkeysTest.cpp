// SPDX-License-Identifier: MIT
// Named actions on chords of their own: which key events set them off, and which chords they
// may not have (push-to-talk's, another action's).
#include "core/hotkey/ActionHotkeys.h"

#include "core/Preferences.h"
#include "core/hotkey/HotkeyManager.h"
#include "fakes/TestSupport.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace dictra {
namespace {

using Type = KeyEventType;
namespace flag = keyflag;

// Feeds made-up key events to the chord rules and to the manager that applies them. First
// ActionHotkeys is tested alone: assign() gives a chord to a named action unless push-to-talk or
// another action has it, and feed() names the action that an event sets off. Then HotkeyManager
// gets the same kind of events beside a push-to-talk chord and reports through signals, which
// arrive only once the event loop has run, so the tests call processEvents() before they count.
KeyEvent flags(std::uint64_t held)
{
    return {Type::flagsChanged, 0, held};
}
// A key event carries the modifiers held at that moment, so a case can press a chord without a
// flagsChanged event before it.
KeyEvent space(Type type, std::uint64_t held)
{
    return {type, kSpaceKeyCode, held};
}

// One sequence of events for a single action; fired is how often feed() named the action over the
// whole sequence.
struct FeedCase {
    const char* name;
    HotkeyType chord;
    QList<KeyEvent> events;
    int fired;
};

TEST(ActionHotkeysTest, ChordsSetOffTheirActionOncePerPress)
{
    // A press ends when the key or the modifier is let go, so a held chord's repeats count once,
    // while letting go of Option under a held Space allows a second press. Modifiers must match
    // exactly: Control + Option + Space is not Control + Space, and Super + Space does nothing
    // until Shift joins. Fn needs no key; adding Shift while it is held is no new press.
    const QList<FeedCase> cases = {
        {"Control+Space",
         HotkeyType::controlSpace,
         {flags(flag::control), space(Type::keyDown, flag::control), space(Type::keyUp, flag::control), flags(0)},
         1},
        {"a held chord's repeats",
         HotkeyType::controlSpace,
         {flags(flag::control), space(Type::keyDown, flag::control), space(Type::keyDown, flag::control),
          space(Type::keyDown, flag::control)},
         1},
        {"pressed twice",
         HotkeyType::optionSpace,
         {flags(flag::option), space(Type::keyDown, flag::option), space(Type::keyUp, flag::option),
          space(Type::keyDown, flag::option), space(Type::keyUp, flag::option)},
         2},
        {"modifier let go and pressed again while Space is held",
         HotkeyType::optionSpace,
         {space(Type::keyDown, flag::option), flags(0), flags(flag::option), space(Type::keyDown, flag::option)},
         2},
        {"more modifiers than the chord's",
         HotkeyType::controlSpace,
         {space(Type::keyDown, flag::control | flag::option)},
         0},
        {"Space alone", HotkeyType::controlSpace, {space(Type::keyDown, 0)}, 0},
        {"another key with the modifier", HotkeyType::controlSpace, {{Type::keyDown, 12, flag::control}}, 0},
        {"Super+Shift+Space",
         HotkeyType::commandShiftSpace,
         {space(Type::keyDown, flag::command), space(Type::keyDown, flag::command | flag::shift)},
         1},
        {"Fn, held and pressed again",
         HotkeyType::fnKey,
         {flags(flag::fn), flags(flag::fn | flag::shift), flags(0), flags(flag::fn)},
         2},
    };
    for (const FeedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, as some sequences end with the chord still held.
        ActionHotkeys actions;
        // The third argument is push-to-talk's chord, which must differ from the one under test or
        // the assignment would be refused. Fn serves for that, except where Fn itself is tested.
        ASSERT_EQ(actions.assign(QStringLiteral("pasteLast"), c.chord,
                                 HotkeyType::fnKey == c.chord ? HotkeyType::controlSpace : HotkeyType::fnKey),
                  ActionHotkeys::Assignment::assigned);
        int fired = 0;
        for (const KeyEvent& event : c.events) {
            if (const auto action = actions.feed(event)) {
                EXPECT_EQ(*action, QStringLiteral("pasteLast"));
                ++fired;
            }
        }
        EXPECT_EQ(fired, c.fired);
    }
}

TEST(ActionHotkeysTest, AChordHasOneUserAtMost)
{
    ActionHotkeys actions;
    EXPECT_EQ(actions.assign(QStringLiteral("a"), HotkeyType::controlSpace, HotkeyType::controlSpace),
              ActionHotkeys::Assignment::takenByPushToTalk);
    // A refused assignment leaves an action that had no chord still without one.
    EXPECT_FALSE(actions.chordOf(QStringLiteral("a")));
    EXPECT_EQ(actions.assign(QStringLiteral("a"), HotkeyType::optionSpace, HotkeyType::controlSpace),
              ActionHotkeys::Assignment::assigned);
    EXPECT_EQ(actions.assign(QStringLiteral("b"), HotkeyType::optionSpace, HotkeyType::controlSpace),
              ActionHotkeys::Assignment::takenByAction);
    // The refusal of "b" takes nothing away from the action that has the chord.
    EXPECT_EQ(actions.chordOf(QStringLiteral("a")), HotkeyType::optionSpace);
    // Moving "a" frees its old chord.
    EXPECT_EQ(actions.assign(QStringLiteral("a"), HotkeyType::commandShiftSpace, HotkeyType::controlSpace),
              ActionHotkeys::Assignment::assigned);
    // The same request that was refused above now succeeds, because "a" has moved on.
    EXPECT_EQ(actions.assign(QStringLiteral("b"), HotkeyType::optionSpace, HotkeyType::controlSpace),
              ActionHotkeys::Assignment::assigned);
    // No chord at all is a valid request and has a result of its own, so a caller can tell
    // clearing from assigning.
    EXPECT_EQ(actions.assign(QStringLiteral("b"), std::nullopt, HotkeyType::controlSpace),
              ActionHotkeys::Assignment::cleared);
    EXPECT_FALSE(actions.chordOf(QStringLiteral("b")));
    // Push-to-talk moving onto an action's chord takes it.
    EXPECT_EQ(actions.yieldTo(HotkeyType::commandShiftSpace), QStringList{QStringLiteral("a")});
    // "b" was cleared before and "a" has just lost its chord, so nothing is left.
    EXPECT_TRUE(actions.isEmpty());
}

// Satisfies the manager without delivering an event: start() drops the sink it is given, and the
// tests call handleEvent() themselves.
class NoKeys final : public KeyEventSource {
public:
    bool canObserve() const override { return true; }
    bool start(Sink) override { return true; }
    void stop() override {}
    bool isRunning() const override { return true; }
};

TEST(ActionHotkeysTest, ManagerReportsActionsBesidePushToTalkAndReadsThePreference)
{
    test::clearPreferences();
    NoKeys keys;
    HotkeyManager manager(keys);
    EXPECT_FALSE(HotkeyManager::storedActionHotkey(hotkeyaction::kPasteLastPreference)) << "none by default";
    // Empty, blank and unknown texts all read as no chord, so a damaged preference cannot set off
    // an action.
    for (const auto& [stored, expected] :
         QList<std::pair<QString, std::optional<HotkeyType>>>{{QString(), std::nullopt},
                                                              {QStringLiteral("  "), std::nullopt},
                                                              {QStringLiteral("no such key"), std::nullopt},
                                                              {QStringLiteral("opt+space"), HotkeyType::optionSpace}}) {
        prefs::writeText(QString::fromLatin1(hotkeyaction::kPasteLastPreference), stored);
        EXPECT_EQ(HotkeyManager::storedActionHotkey(hotkeyaction::kPasteLastPreference), expected)
            << stored.toStdString();
    }

    // Push-to-talk gets its chord first, so that the action's chord is checked against this one.
    manager.setHotkey(HotkeyType::controlSpace);
    ASSERT_EQ(manager.setActionHotkey(QStringLiteral("pasteLast"), HotkeyType::optionSpace),
              ActionHotkeys::Assignment::assigned);
    QSignalSpy actions(&manager, &HotkeyManager::actionTriggered);
    QSignalSpy downs(&manager, &HotkeyManager::hotkeyDown);
    manager.handleEvent(flags(flag::option));
    manager.handleEvent(space(Type::keyDown, flag::option));
    EXPECT_EQ(actions.count(), 0) << "reported from the event loop, not from inside the handler";
    QCoreApplication::processEvents();
    ASSERT_EQ(actions.count(), 1);
    EXPECT_EQ(actions.at(0).at(0).toString(), QStringLiteral("pasteLast"));
    // The action's chord differs from push-to-talk's, so the press must not start dictation as
    // well.
    EXPECT_EQ(downs.count(), 0);

    // Push-to-talk moves onto the action's chord: the action loses it, push-to-talk starts.
    manager.setHotkey(HotkeyType::optionSpace);
    // setHotkey() took the chord from the action without a call to setActionHotkey().
    EXPECT_FALSE(manager.actionHotkey(QStringLiteral("pasteLast")));
    manager.handleEvent(flags(flag::option));
    manager.handleEvent(space(Type::keyDown, flag::option));
    QCoreApplication::processEvents();
    // Still the one report from before the move; the second press went to push-to-talk.
    EXPECT_EQ(actions.count(), 1);
    EXPECT_EQ(downs.count(), 1);
    // Keeps the stored "opt+space" from reaching a later test.
    test::clearPreferences();
}

} // namespace
} // namespace dictra

namespace dictra {
namespace {

// The edit action is held like push-to-talk: its press and its release are both reported, and
// its chord (Control + Shift + Space) never starts push-to-talk on Control + Space as well.
TEST(ActionHotkeysTest, AHeldActionIsReleasedAndItsChordIsItsAlone)
{
    test::clearPreferences();
    NoKeys keys;
    HotkeyManager manager(keys);
    manager.setHotkey(HotkeyType::controlSpace);
    // The text is taken despite the blanks around it and its capitals. The chord contains
    // push-to-talk's Control + Space plus Shift, which makes it the hardest pair to keep apart.
    ASSERT_EQ(manager.setActionHotkey(QString::fromLatin1(hotkeyaction::kEditSelection),
                                      hotkey::actionChordFromText(QStringLiteral(" Ctrl+Shift+Space "))),
              ActionHotkeys::Assignment::assigned);
    QSignalSpy pressed(&manager, &HotkeyManager::actionTriggered);
    QSignalSpy released(&manager, &HotkeyManager::actionReleased);
    QSignalSpy downs(&manager, &HotkeyManager::hotkeyDown);
    QSignalSpy ups(&manager, &HotkeyManager::hotkeyUp);

    // dictations is compared with both the starts and the stops of push-to-talk, so a start
    // without its stop fails.
    struct Case {
        const char* name;
        QList<KeyEvent> events;
        int presses, releases, dictations;
    };
    // In the first case the repeated keyDown is no second press, and letting go of the modifiers
    // after Space is no second release. In the second, letting go of Shift leaves Control and
    // Space held, which looks just like push-to-talk's chord: it must end the action once and
    // start no dictation, and the later keyUp must add nothing.
    const QList<Case> cases = {
        {"Space let go first",
         {flags(flag::control), flags(flag::control | flag::shift), space(Type::keyDown, flag::control | flag::shift),
          space(Type::keyDown, flag::control | flag::shift), space(Type::keyUp, flag::control | flag::shift),
          flags(flag::control), flags(0)},
         1,
         1,
         0},
        {"Shift let go first",
         {flags(flag::control | flag::shift), space(Type::keyDown, flag::control | flag::shift), flags(flag::control),
          space(Type::keyUp, flag::control), flags(0)},
         1,
         1,
         0},
        {"Control + Space is still dictation",
         {flags(flag::control), space(Type::keyDown, flag::control), space(Type::keyUp, flag::control), flags(0)},
         0,
         0,
         1},
    };
    // The cases share one manager, so each sequence ends with no modifier held; otherwise the next
    // would begin in the middle of a press. The spies are emptied for the same reason.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pressed.clear();
        released.clear();
        downs.clear();
        ups.clear();
        for (const KeyEvent& event : c.events)
            manager.handleEvent(event);
        // The signals are queued, so without this the counts below would still be zero.
        QCoreApplication::processEvents();
        EXPECT_EQ(pressed.count(), c.presses);
        EXPECT_EQ(released.count(), c.releases);
        // Guards the access to the first signal, since the dictation case releases no action.
        if (!released.isEmpty()) {
            EXPECT_EQ(released.at(0).at(0).toString(), QString::fromLatin1(hotkeyaction::kEditSelection));
        }
        EXPECT_EQ(downs.count(), c.dictations);
        EXPECT_EQ(ups.count(), c.dictations);
    }
    // The clash rule: push-to-talk's chord is refused.
    EXPECT_EQ(manager.setActionHotkey(QString::fromLatin1(hotkeyaction::kEditSelection), HotkeyType::controlSpace),
              ActionHotkeys::Assignment::takenByPushToTalk);
    // Being written like a chord is not enough: this combination is not one that actions can have.
    EXPECT_FALSE(hotkey::actionChordFromText(QStringLiteral("ctrl+shift+x")));
    // The text accepted for an action above is unknown here, so the two kinds of hotkey have
    // different sets of chords.
    EXPECT_FALSE(hotkey::fromRawValue(QStringLiteral("ctrl+shift+space"))) << "no push-to-talk hotkey";
    test::clearPreferences();
}

} // namespace
} // namespace dictra
