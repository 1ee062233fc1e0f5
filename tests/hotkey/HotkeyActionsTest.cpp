// SPDX-License-Identifier: MIT
// Named hotkey actions: each chord used once (another action's or a preset's is refused with a
// message naming its owner), exact modifiers, and the manager reporting each action by name.
#include "core/hotkey/HotkeyActions.h"

#include "core/hotkey/HotkeyManager.h"
#include "fakes/FakeKeySource.h"
#include "fakes/TestSupport.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace dictra {
namespace {

const QString kDictate = QString::fromLatin1(HotkeyActions::kDictate);
const QString kEdit = QStringLiteral("editSelection");

TEST(HotkeyActionsTest, TodayDictationAloneHoldsControlSpace)
{
    const HotkeyActions actions = HotkeyActions::standard();
    ASSERT_EQ(actions.actions().size(), 1);
    const HotkeyAction* dictate = actions.find(kDictate);
    ASSERT_NE(dictate, nullptr);
    EXPECT_EQ(dictate->chord, HotkeyType::controlSpace);
    EXPECT_EQ(dictate->mode, RecordingMode::hold);
    EXPECT_EQ(actions.find(kEdit), nullptr);
}

TEST(HotkeyActionsTest, AChordInUseIsRefusedNamingItsOwner)
{
    HotkeyActions actions = HotkeyActions::standard();
    ASSERT_TRUE(actions.reserve(HotkeyType::commandShiftSpace, QStringLiteral("Paste Again")));
    const struct {
        const char* name;
        HotkeyType chord;
        const char* refusal; // nullptr: accepted
    } cases[] = {
        {"the dictation's chord", HotkeyType::controlSpace, "Control + Space is already the hotkey of Dictation"},
        {"a preset's chord", HotkeyType::commandShiftSpace,
         "Super + Shift + Space is already the hotkey of Paste Again"},
        {"a free chord", HotkeyType::optionSpace, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HotkeyActions copy = actions;
        const HotkeyActions::Result added =
            copy.add({kEdit, QStringLiteral("Editing"), c.chord, RecordingMode::toggle});
        if (c.refusal) {
            ASSERT_FALSE(added);
            EXPECT_EQ(added.error(), QString::fromUtf8(c.refusal));
            EXPECT_EQ(copy.find(kEdit), nullptr) << "a refused action is not added";
        } else {
            ASSERT_TRUE(added) << added.error().toStdString();
            EXPECT_EQ(copy.find(kEdit)->chord, c.chord);
        }
    }

    ASSERT_TRUE(actions.add({kEdit, QStringLiteral("Editing"), HotkeyType::optionSpace, RecordingMode::toggle}));
    EXPECT_FALSE(actions.add({kEdit, QStringLiteral("Again"), HotkeyType::fnKey, RecordingMode::hold}))
        << "a name is used once";
    // Moving the dictation onto another action's chord, or a preset's, is refused; it keeps its own.
    const HotkeyActions::Result moved = actions.setChord(kDictate, HotkeyType::optionSpace);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(), QStringLiteral("Alt + Space is already the hotkey of Editing"));
    EXPECT_FALSE(actions.setChord(kDictate, HotkeyType::commandShiftSpace));
    EXPECT_EQ(actions.find(kDictate)->chord, HotkeyType::controlSpace);
    EXPECT_TRUE(actions.setChord(kDictate, HotkeyType::controlSpace)) << "its own chord is no clash";
    EXPECT_TRUE(actions.setChord(kDictate, HotkeyType::fnKey));
    EXPECT_FALSE(actions.setChord(QStringLiteral("noSuchAction"), HotkeyType::controlSpace));
    EXPECT_FALSE(actions.reserve(HotkeyType::optionSpace, QStringLiteral("Launcher"))) << "Editing has it";
}

TEST(HotkeyActionsTest, ModifiersMatchExactly)
{
    using test::Held;
    constexpr Held control = test::kCtrl, option = test::kAlt, command = test::kSuper, shift = test::kShift,
                   fn = test::kFn;
    const struct {
        HotkeyType chord;
        Held flags;
        bool matches;
    } cases[] = {
        {HotkeyType::controlSpace, control, true},
        {HotkeyType::controlSpace, control | shift, false},
        {HotkeyType::controlSpace, control | option, false},
        {HotkeyType::controlSpace, control | fn, true}, // Fn is no chord modifier of Control + Space
        {HotkeyType::controlSpace, {}, false},
        {HotkeyType::optionSpace, option, true},
        {HotkeyType::optionSpace, option | command, false},
        {HotkeyType::commandShiftSpace, command | shift, true},
        {HotkeyType::commandShiftSpace, command, false},
        {HotkeyType::commandShiftSpace, command | shift | control, false},
        {HotkeyType::fnKey, fn, true},
        {HotkeyType::fnKey, fn | shift, true}, // the Fn key alone is the chord, held with anything
        {HotkeyType::fnKey, shift, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(hotkey::displayName(c.chord).toStdString() + " with " + std::to_string(c.flags.modifiers.toInt()) +
                     (c.flags.fn ? " and Fn" : ""));
        EXPECT_EQ(KeyChord(c.chord).modifiersMatch(c.flags.modifiers, c.flags.fn), c.matches);
    }
}

// Two actions on one keyboard: each chord reports its own action, in its own mode.
TEST(HotkeyActionsTest, TheManagerReportsEachActionByName)
{
    test::clearDebugLog();
    test::FakeKeySource source;
    HotkeyManager manager(source);
    ASSERT_TRUE(manager.addAction({kEdit, QStringLiteral("Editing"), HotkeyType::optionSpace, RecordingMode::toggle}));
    std::vector<std::string> reports;
    QObject::connect(&manager, &HotkeyManager::actionPressed,
                     [&](const QString& name) { reports.push_back(name.toStdString() + " down"); });
    QObject::connect(&manager, &HotkeyManager::actionReleased,
                     [&](const QString& name) { reports.push_back(name.toStdString() + " up"); });
    QSignalSpy dictationDowns(&manager, &HotkeyManager::hotkeyDown);
    ASSERT_TRUE(manager.start());

    const auto chord = [&](test::Held modifiers) {
        source.flags(modifiers);
        source.keyDown(Qt::Key_Space);
        source.keyUp(Qt::Key_Space);
        source.flags({});
        QCoreApplication::sendPostedEvents();
    };
    chord(test::kCtrl);
    chord(test::kAlt);
    chord(test::kAlt | test::kCtrl); // neither: the modifiers match no chord exactly
    EXPECT_EQ(reports, (std::vector<std::string>{"dictate down", "dictate up", "editSelection down"}))
        << "the toggle action reports its press only";
    EXPECT_EQ(dictationDowns.size(), 1) << "hotkeyDown is the dictation's alone";

    // The dictation may not take the other action's chord: refused, logged, the old one kept.
    EXPECT_FALSE(manager.setHotkey(HotkeyType::optionSpace));
    EXPECT_EQ(manager.currentHotkey(), HotkeyType::controlSpace);
    EXPECT_TRUE(test::debugLogLines().last().endsWith(
        QStringLiteral("[HotkeyManager] Hotkey refused: Alt + Space is already the hotkey of Editing")));
    EXPECT_TRUE(manager.setHotkey(HotkeyType::fnKey));
    EXPECT_EQ(manager.currentHotkey(), HotkeyType::fnKey);
}

// The edit action on its default chord, Control + Shift + Space, held: its press and release are
// reported, a held Space's repeats start nothing, and the dictation on Control + Space (fewer of
// its modifiers) never starts with it.
TEST(HotkeyActionsTest, TheEditChordIsHeldAndIsNeverTheDictations)
{
    test::FakeKeySource source;
    HotkeyManager manager(source);
    const Expected<KeyChord, QString> chord = KeyChord::fromPortableText(QStringLiteral("Ctrl+Shift+Space"));
    ASSERT_TRUE(chord);
    ASSERT_TRUE(manager.addAction({kEdit, QStringLiteral("Edit selection"), chord.value(), RecordingMode::hold}));
    std::vector<std::string> reports;
    QObject::connect(&manager, &HotkeyManager::actionPressed,
                     [&](const QString& name) { reports.push_back(name.toStdString() + " down"); });
    QObject::connect(&manager, &HotkeyManager::actionReleased,
                     [&](const QString& name) { reports.push_back(name.toStdString() + " up"); });
    ASSERT_TRUE(manager.start());

    const test::Held both = test::kCtrl | test::kShift;
    source.flags(test::kCtrl);
    source.flags(both);
    source.keyDown(Qt::Key_Space, both);
    source.keyDown(Qt::Key_Space, both); // a held Space repeats
    source.keyDown(Qt::Key_Space, both);
    source.flags(test::kCtrl); // Shift let go first
    source.keyUp(Qt::Key_Space, test::kCtrl);
    source.flags({});
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(reports, (std::vector<std::string>{"editSelection down", "editSelection up"}));
    // The clash rule: the dictation's chord is refused for it.
    EXPECT_FALSE(manager.setChord(kEdit, KeyChord(HotkeyType::controlSpace)));
}

// An action that fires on its press (paste again): once per press however long the key repeats;
// taken away, its chord sets off nothing and is free for the dictation.
TEST(HotkeyActionsTest, AnActionFiresOncePerPressAndCanBeTakenAway)
{
    const QString pasteLast = QString::fromLatin1(HotkeyActions::kPasteLast);
    test::FakeKeySource source;
    HotkeyManager manager(source);
    ASSERT_TRUE(
        manager.addAction({pasteLast, QStringLiteral("Paste again"), HotkeyType::optionSpace, RecordingMode::toggle}));
    QSignalSpy presses(&manager, &HotkeyManager::actionPressed);
    QSignalSpy dictationDowns(&manager, &HotkeyManager::hotkeyDown);
    ASSERT_TRUE(manager.start());

    source.flags(test::kAlt);
    source.keyDown(Qt::Key_Space);
    source.keyDown(Qt::Key_Space); // the key's repeats
    source.keyDown(Qt::Key_Space);
    EXPECT_EQ(presses.size(), 0) << "reported from the event loop, not from inside the handler";
    QCoreApplication::sendPostedEvents();
    source.keyUp(Qt::Key_Space);
    source.keyDown(Qt::Key_Space); // pressed again, Alt still held
    source.keyUp(Qt::Key_Space);
    source.flags({});
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(presses.size(), 2);
    EXPECT_EQ(presses.at(0).at(0).toString(), pasteLast);
    EXPECT_EQ(dictationDowns.size(), 0);

    EXPECT_FALSE(manager.removeAction(QString::fromLatin1(HotkeyActions::kDictate))) << "dictation stays";
    ASSERT_TRUE(manager.removeAction(pasteLast));
    EXPECT_FALSE(manager.removeAction(pasteLast));
    ASSERT_TRUE(manager.setHotkey(HotkeyType::optionSpace)) << "the chord is free again";
    source.flags(test::kAlt);
    source.keyDown(Qt::Key_Space);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(presses.size(), 3);
    EXPECT_EQ(presses.at(2).at(0).toString(), QString::fromLatin1(HotkeyActions::kDictate));
    EXPECT_EQ(dictationDowns.size(), 1);
}

} // namespace
} // namespace dictra
