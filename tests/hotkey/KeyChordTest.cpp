// SPDX-License-Identifier: MIT
// Chords in QKeySequence's portable text, read and written; the presets as chords; and the hotkey
// manager matching a chord of any key.
#include "core/hotkey/KeyChord.h"

#include "core/hotkey/HotkeyManager.h"
#include "core/settings/Settings.h"
#include "fakes/FakeKeySource.h"
#include "fakes/StoredPreferences.h"
#include "fakes/TestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace dictra {
namespace {

// Takes KeyChord from text to live key events. Tables of strings go through fromPortableText(),
// and what comes out is checked as modifiers, key, rewritten text and display name, or as the
// reason for a refusal. The same chords are then followed through the preset functions, through
// the stored preferences by way of Settings, and into a HotkeyManager fed by a fake key source.
// The settings test works on stored preferences shared with other tests, so it clears them at both
// ends. The manager test delivers posted events before it compares the reports.
TEST(KeyChordTest, PortableTextIsReadAndWrittenAsQKeySequenceWritesIt)
{
    // The stored text and the shown text order their modifiers differently, so a row spells out
    // both. "Shift+Meta+Ctrl+X" is written back as "Meta+Ctrl+Shift+X" but shown as "Control +
    // Super + Shift + X".
    const struct {
        const char* text;
        Qt::KeyboardModifiers modifiers;
        int key;
        const char* written; // nullptr: as read
        const char* shown;
    } cases[] = {
        {"F9", {}, Qt::Key_F9, nullptr, "F9"},
        {"Ctrl+Alt+D", Qt::ControlModifier | Qt::AltModifier, Qt::Key_D, nullptr, "Control + Alt + D"},
        {"Meta+H", Qt::MetaModifier, Qt::Key_H, nullptr, "Super + H"},
        {"Meta+Shift+Space", Qt::ShiftModifier | Qt::MetaModifier, Qt::Key_Space, nullptr, "Super + Shift + Space"},
        {"Shift+Meta+Ctrl+X", Qt::ShiftModifier | Qt::MetaModifier | Qt::ControlModifier, Qt::Key_X,
         "Meta+Ctrl+Shift+X", "Control + Super + Shift + X"},
        {"Pause", {}, Qt::Key_Pause, nullptr, "Pause"},
        {"Ctrl+PgDown", Qt::ControlModifier, Qt::Key_PageDown, nullptr, "Control + PgDown"},
        {"ctrl+alt+d", Qt::ControlModifier | Qt::AltModifier, Qt::Key_D, "Ctrl+Alt+D", "Control + Alt + D"},
        {"Alt+Ctrl+d", Qt::ControlModifier | Qt::AltModifier, Qt::Key_D, "Ctrl+Alt+D", "Control + Alt + D"},
        {" Ctrl+F12 ", Qt::ControlModifier, Qt::Key_F12, "Ctrl+F12", "Control + F12"},
        {"Ctrl++", Qt::ControlModifier, Qt::Key_Plus, nullptr, "Control + +"},
        {"Ctrl+,", Qt::ControlModifier, Qt::Key_Comma, nullptr, "Control + ,"},
        {"Ctrl+Ä", Qt::ControlModifier, Qt::Key_Adiaeresis, nullptr, "Control + Ä"},
        {"Esc", {}, Qt::Key_Escape, nullptr, "Esc"},
        {"Shift+F35", Qt::ShiftModifier, Qt::Key_F35, nullptr, "Shift + F35"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Expected<KeyChord, QString> chord = KeyChord::fromPortableText(QString::fromUtf8(c.text));
        // Has to come before value() is read. A failed row ends the whole test here, so the rows
        // after it are not tried.
        ASSERT_TRUE(chord) << chord.error().toStdString();
        EXPECT_EQ(chord.value().modifiers(), c.modifiers);
        EXPECT_EQ(chord.value().key(), c.key);
        // A row without its own written text must come back as it was read, while "ctrl+alt+d" and
        // "Alt+Ctrl+d" both have to come back as "Ctrl+Alt+D".
        EXPECT_EQ(chord.value().toPortableText(), QString::fromUtf8(c.written ? c.written : c.text).trimmed());
        EXPECT_EQ(chord.value().displayName(), QString::fromUtf8(c.shown));
        // Reads the normalised text again. "Alt+Ctrl+d" becomes "Ctrl+Alt+D", and that must parse
        // to an equal chord, or a hotkey would change by being saved and loaded.
        EXPECT_EQ(KeyChord::fromPortableText(chord.value().toPortableText()).value(), chord.value()) << "round trip";
    }
}

// A refusal carries a message, and the table ties kinds of bad text to their messages: nothing but
// blanks, modifiers without a key, two key presses in a row, an unknown modifier, an unknown key.
// F0 and F36 lie just outside the function keys, next to F35, which the table of readable chords
// accepts.
TEST(KeyChordTest, TextThatIsNoChordIsRefusedSayingWhy)
{
    const struct {
        const char* text;
        // Only a fragment of the message, compared with contains(), so the rest of the wording can
        // change without breaking the row.
        const char* reason;
    } cases[] = {
        {"", "No key is given"},
        {"   ", "No key is given"},
        {"Ctrl", "A modifier alone cannot be a hotkey"},
        {"Ctrl+Shift", "A modifier alone cannot be a hotkey"},
        {"Ctrl+A, Ctrl+B", "several key presses"},
        {"Hyper+D", "\u201CHyper\u201D is not a modifier"},
        {"Ctrl+NoSuchKey", "\u201CNoSuchKey\u201D is not a key"},
        {"F0", "is not a key"},
        {"F36", "is not a key"},
        {"Ctrl+", "is not a key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Expected<KeyChord, QString> chord = KeyChord::fromPortableText(QString::fromUtf8(c.text));
        ASSERT_FALSE(chord);
        EXPECT_TRUE(chord.error().contains(QString::fromUtf8(c.reason))) << chord.error().toStdString();
    }
    // Made from a modifier key, a chord is empty: nothing matches it and no action takes it.
    EXPECT_TRUE(KeyChord(Qt::ControlModifier, Qt::Key_Control).isEmpty());
    // The modifiers make no difference: a modifier key in the key's place empties the chord with
    // Control held and with nothing held.
    EXPECT_TRUE(KeyChord(Qt::NoModifier, Qt::Key_Super_L).isEmpty());
    HotkeyActions actions = HotkeyActions::standard();
    // The refused call must also leave the old value alone, so the next line still finds the
    // dictate action on its standard Control + Space.
    EXPECT_FALSE(actions.setChord(QString::fromLatin1(HotkeyActions::kDictate), KeyChord()));
    EXPECT_EQ(actions.find(QString::fromLatin1(HotkeyActions::kDictate))->chord, HotkeyType::controlSpace);
}

// Covers the stored names, shown names and symbols of the four presets. The raw values are what
// settings files contain, so changing one would make existing files unreadable as that preset.
TEST(KeyChordTest, PresetsAreChordsStoredAsBefore)
{
    const struct {
        HotkeyType type;
        const char* raw;
        const char* shown;
        const char* symbol;
    } cases[] = {
        {HotkeyType::fnKey, "fn", "Fn Key", "fn"},
        {HotkeyType::controlSpace, "ctrl+space", "Control + Space", "Ctrl Space"},
        {HotkeyType::optionSpace, "opt+space", "Alt + Space", "Alt Space"},
        {HotkeyType::commandShiftSpace, "cmd+shift+space", "Super + Shift + Space", "Super Shift Space"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(hotkey::rawValue(c.type), QLatin1String(c.raw));
        EXPECT_EQ(hotkey::fromRawValue(QLatin1String(c.raw)), c.type);
        EXPECT_EQ(hotkey::displayName(c.type), QLatin1String(c.shown));
        EXPECT_EQ(hotkey::shortSymbol(c.type), QLatin1String(c.symbol));
        // Goes from preset to chord and back, which holds only while no two presets share a chord.
        EXPECT_EQ(hotkey::presetOf(KeyChord(c.type)), c.type);
    }
    EXPECT_TRUE(KeyChord(HotkeyType::fnKey).isFn());
    // Typed text that spells a preset equals the preset, because the comparison is between chords
    // and not between the ways they were made.
    EXPECT_EQ(KeyChord::fromPortableText(QStringLiteral("Ctrl+Space")).value(), HotkeyType::controlSpace);
    // "custom" is a raw value like the presets' but has no keys of its own, hence the empty chord
    // below. The actual chord is stored under a separate key.
    EXPECT_EQ(hotkey::fromRawValue(QStringLiteral("custom")), HotkeyType::custom);
    EXPECT_TRUE(KeyChord(HotkeyType::custom).isEmpty());
}

// The file: presets as before, a custom chord beside "custom", and a damaged one read as the default.
TEST(KeyChordTest, TheSettingsKeepACustomChordAndReadOldFilesUnchanged)
{
    // Values left by an earlier test would otherwise be read as this user's settings.
    test::clearPreferences();
    prefs::writeText(QString::fromLatin1(prefs::kHotkeyType), QStringLiteral("opt+space"));
    // A new Settings object is made for the reading, so the expectation depends on what is stored
    // and not on what another object remembers.
    EXPECT_EQ(Settings().hotkey(), HotkeyType::optionSpace);

    Settings settings;
    settings.setHotkey(KeyChord(Qt::ControlModifier | Qt::AltModifier, Qt::Key_D));
    // A chord that is no preset takes two entries: the type says "custom" and customHotkey holds
    // the portable text.
    EXPECT_EQ(prefs::readText(QString::fromLatin1(prefs::kHotkeyType)), QStringLiteral("custom"));
    EXPECT_EQ(prefs::readText(QStringLiteral("customHotkey")), QStringLiteral("Ctrl+Alt+D"));
    EXPECT_EQ(Settings().hotkey(), KeyChord(Qt::ControlModifier | Qt::AltModifier, Qt::Key_D));

    // A preset chosen again is stored as the preset; the custom chord stays for next time.
    settings.setHotkey(KeyChord(Qt::MetaModifier | Qt::ShiftModifier, Qt::Key_Space));
    // Super + Shift + Space was passed as plain modifiers and a key, yet it is stored under the
    // preset's raw value because the chords are equal.
    EXPECT_EQ(prefs::readText(QString::fromLatin1(prefs::kHotkeyType)), QStringLiteral("cmd+shift+space"));
    EXPECT_EQ(prefs::readText(QStringLiteral("customHotkey")), QStringLiteral("Ctrl+Alt+D"));

    // Writes the entries directly, since this damaged pair could not be made from a valid chord.
    prefs::writeText(QString::fromLatin1(prefs::kHotkeyType), QStringLiteral("custom"));
    prefs::writeText(QStringLiteral("customHotkey"), QStringLiteral("Ctrl+Shift"));
    EXPECT_EQ(Settings().hotkey(), HotkeyType::controlSpace) << "a modifier alone is read as the default";

    // The paste-again chord: a preset's raw value, any chord's text, or nothing readable.
    prefs::writeText(QString::fromLatin1(prefs::kPasteLastHotkey), QStringLiteral("opt+space"));
    EXPECT_EQ(Settings().pasteLastHotkey(), HotkeyType::optionSpace);
    prefs::writeText(QString::fromLatin1(prefs::kPasteLastHotkey), QStringLiteral("Ctrl+Alt+V"));
    EXPECT_EQ(Settings().pasteLastHotkey(), KeyChord(Qt::ControlModifier | Qt::AltModifier, Qt::Key_V));
    prefs::writeText(QString::fromLatin1(prefs::kPasteLastHotkey), QStringLiteral("custom"));
    // Unlike the main hotkey, which falls back to Control + Space, an unreadable paste-again entry
    // gives no chord at all.
    EXPECT_EQ(Settings().pasteLastHotkey(), std::nullopt);
    test::clearPreferences();
}

// A chord of any key: its modifiers exactly, then its key; a key's repeats and other keys count
// for nothing; F9 alone needs no modifier and takes none.
TEST(KeyChordTest, TheManagerMatchesAChordOfAnyKey)
{
    // Declared before the manager, which works on a reference to it, so the source is destroyed
    // last.
    test::FakeKeySource source;
    HotkeyManager manager(source);
    std::vector<std::string> reports;
    QObject::connect(&manager, &HotkeyManager::hotkeyDown, [&] { reports.push_back("down"); });
    QObject::connect(&manager, &HotkeyManager::hotkeyUp, [&] { reports.push_back("up"); });
    ASSERT_TRUE(manager.start());
    const test::Held ctrlAlt = test::kCtrl | test::kAlt;

    // The manager is already running, so this also checks that a new hotkey takes effect without a
    // restart.
    ASSERT_TRUE(manager.setHotkey(KeyChord::fromPortableText(QStringLiteral("Ctrl+Alt+D")).value()));
    // The modifiers arrive as a change of flags before the key itself, the order in which a person
    // presses a chord.
    source.flags(ctrlAlt);
    source.keyDown(Qt::Key_Space, ctrlAlt); // another key
    source.keyDown(Qt::Key_D, ctrlAlt);
    source.keyDown(Qt::Key_D, ctrlAlt); // repeats
    source.keyUp(Qt::Key_D, ctrlAlt);
    source.flags({});
    source.flags(test::kCtrl);
    source.keyDown(Qt::Key_D, test::kCtrl); // Control + D is not Control + Alt + D
    source.keyUp(Qt::Key_D, test::kCtrl);
    source.flags({});
    // Delivers whatever the manager has posted, so that wanted and unwanted reports alike are in
    // the list before it is compared.
    QCoreApplication::sendPostedEvents();
    // The whole list is compared: a counted repeat, the Space press or Control + D would add
    // entries to this single pair.
    EXPECT_EQ(reports, (std::vector<std::string>{"down", "up"}));

    // The list keeps growing across hotkeys, so it is emptied before the second half.
    reports.clear();
    ASSERT_TRUE(manager.setHotkey(KeyChord::fromPortableText(QStringLiteral("F9")).value()));
    source.keyDown(Qt::Key_F9);
    source.keyUp(Qt::Key_F9);
    source.flags(test::kShift);
    source.keyDown(Qt::Key_F9, test::kShift); // Shift + F9 is another chord
    source.keyUp(Qt::Key_F9, test::kShift);
    source.flags({});
    source.keyDown(Qt::Key_F9);
    source.flags(test::kCtrl); // a modifier pressed while held lets go of the chord
    source.keyUp(Qt::Key_F9, test::kCtrl);
    source.flags({});
    QCoreApplication::sendPostedEvents();
    // The first pair is the plain tap. Shift + F9 adds nothing. In the second pair the "up" comes
    // from Control going down, and the later release of F9 must not add another.
    EXPECT_EQ(reports, (std::vector<std::string>{"down", "up", "down", "up"}));
}

} // namespace
} // namespace dictra
