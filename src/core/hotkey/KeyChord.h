// SPDX-License-Identifier: MIT
#pragma once

#include "core/Expected.h"
#include "core/hotkey/HotkeyType.h"

#include <QString>
#include <Qt>

namespace dictra {

// A hotkey: modifiers (Control, Alt, Shift, Super) held exactly, then one key that is no modifier
// (F9, Ctrl+Alt+D, Super+H, Pause). Keys and modifiers are Qt's (Qt::Key_D, Qt::MetaModifier for
// Super). One chord is special: the Fn key alone, which only a keyboard that reports it has and
// which has no key to go with it. A default-made chord is empty and matches nothing.
class KeyChord {
public:
    // The modifiers a chord may name; any other one (Keypad, GroupSwitch) is not part of a chord.
    static constexpr Qt::KeyboardModifiers kModifiers =
        Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier;

    KeyChord() = default;
    // modifiers beyond kModifiers are dropped; a modifier key as key makes an empty chord.
    KeyChord(Qt::KeyboardModifiers modifiers, int key);
    // The preset's chord (every preset is one).
    KeyChord(HotkeyType preset); // NOLINT(google-explicit-constructor): a preset is a chord
    static KeyChord fnKey();

    // QKeySequence's portable text of one chord ("F9", "Ctrl+Alt+D", "Meta+Shift+Space"); an
    // error naming what is wrong for an empty text, several chords, a modifier alone or a key Qt
    // does not know. The Fn key has no portable text.
    static Expected<KeyChord, QString> fromPortableText(const QString& text);
    QString toPortableText() const;

    bool isEmpty() const { return m_key == 0 && !m_fn; }
    bool isFn() const { return m_fn; }
    Qt::KeyboardModifiers modifiers() const { return m_modifiers; }
    int key() const { return m_key; }
    // Modifiers and key as one Qt key combination (QKeyCombination::toCombined()); 0 for Fn.
    int combined() const;

    // What the user reads: "Control + Alt + D", "Super + Shift + Space", "Fn Key".
    QString displayName() const;
    // The key chip: "Ctrl Alt D", "Super Shift Space", "fn".
    QString shortSymbol() const;

    // Whether these modifiers held are exactly the chord's (for Fn: whether Fn is held).
    bool modifiersMatch(Qt::KeyboardModifiers held, bool fnHeld) const;

    // Whether key is a modifier key (Control, Shift, Alt, AltGr, Super, Meta, Caps Lock...),
    // which no chord has as its key.
    static bool isModifierKey(int key);

    bool operator==(const KeyChord& other) const = default;

private:
    Qt::KeyboardModifiers m_modifiers;
    int m_key = 0;
    bool m_fn = false;
};

} // namespace dictra
