// SPDX-License-Identifier: MIT
#include "core/hotkey/KeyChord.h"

#include "core/hotkey/KeyNames.h"

#include <QCoreApplication>
#include <QStringList>
#include <array>

namespace dictra {
namespace {

// Builds a chord from portable text or from Qt modifiers and a key code, and turns it back into
// text, into wording for the user and into a test of the held modifiers. Text is split at its plus
// signs, the last piece becomes the key through keynames, and the key constructor makes the chord.
// Fn is a flag without a key code, so the methods that show or match a chord ask for it first.
QString tr(const char* text)
{
    return QCoreApplication::translate("dictra::KeyChord", text);
}

struct ModifierName {
    Qt::KeyboardModifier modifier;
    const char* portable; // QKeySequence's, in its order
};

// Parsing takes modifiers in any order, writing uses this one: "alt+ctrl+d" comes back as
// "Ctrl+Alt+D".
constexpr std::array kPortableOrder = {ModifierName{Qt::MetaModifier, "Meta"},
                                       ModifierName{Qt::ControlModifier, "Ctrl"}, ModifierName{Qt::AltModifier, "Alt"},
                                       ModifierName{Qt::ShiftModifier, "Shift"}};

struct ShownModifier {
    Qt::KeyboardModifier modifier;
    const char* name; // what the user reads
    const char* chip; // the short form of the key chip
};

// Super is the desktop's word for the key Qt calls Meta.
constexpr std::array kShownOrder = {
    ShownModifier{Qt::ControlModifier, "Control", "Ctrl"}, ShownModifier{Qt::AltModifier, "Alt", "Alt"},
    ShownModifier{Qt::MetaModifier, "Super", "Super"}, ShownModifier{Qt::ShiftModifier, "Shift", "Shift"}};

} // namespace

KeyChord::KeyChord(Qt::KeyboardModifiers modifiers, int key)
{
    // Returning before anything is set drops the modifiers too, so Control with Key_Shift compares
    // equal to a default-made chord.
    if (key == 0 || key == Qt::Key_unknown || isModifierKey(key))
        return;
    m_modifiers = modifiers & kModifiers;
    m_key = key;
}

KeyChord::KeyChord(HotkeyType preset) : KeyChord(hotkey::chordOf(preset)) {}

KeyChord KeyChord::fnKey()
{
    // The key constructor refuses key 0, so the flag is set directly here.
    KeyChord chord;
    chord.m_fn = true;
    return chord;
}

bool KeyChord::isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

Expected<KeyChord, QString> KeyChord::fromPortableText(const QString& text)
{
    // Trimming comes first so that "Ctrl+, " is the comma key and not taken for a sequence of
    // chords.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return unexpected(tr("No key is given"));
    // QKeySequence separates the chords of a sequence with ", ".
    if (trimmed.contains(QLatin1String(", ")))
        return unexpected(tr("\u201C%1\u201D is several key presses; a hotkey is one").arg(trimmed));
    QStringList parts = trimmed.split(QLatin1Char('+'));
    // "Ctrl++": the key is the plus sign itself.
    if (trimmed.endsWith(QLatin1String("++")) || trimmed == QLatin1String("+")) {
        // "Ctrl++" splits into "Ctrl" and two empty pieces; dropping one and filling the other
        // leaves "Ctrl" and "+". A lone "+" ends as just "+".
        parts.removeLast();
        parts.last() = QStringLiteral("+");
    }
    const QString keyName = parts.takeLast().trimmed();
    Qt::KeyboardModifiers modifiers;
    for (const QString& part : parts) {
        const QString name = part.trimmed();
        bool known = false;
        for (const ModifierName& modifier : kPortableOrder) {
            if (name.compare(QLatin1String(modifier.portable), Qt::CaseInsensitive) == 0) {
                modifiers |= modifier.modifier;
                known = true;
            }
        }
        if (!known)
            return unexpected(tr("\u201C%1\u201D is not a modifier (Ctrl, Alt, Shift, Meta)").arg(name));
    }
    // In "Ctrl+Shift" the last piece, "Shift", was taken as the key. Without this check it would
    // be reported as an unknown key.
    for (const ModifierName& modifier : kPortableOrder) {
        if (keyName.compare(QLatin1String(modifier.portable), Qt::CaseInsensitive) == 0)
            return unexpected(tr("A modifier alone cannot be a hotkey: add a key to %1").arg(trimmed));
    }
    // 0 also covers an empty name, as in "Ctrl+". The codes that do come back are no modifier
    // keys, so the chord made below is never empty.
    const int key = keynames::fromPortableName(keyName);
    if (key == 0)
        return unexpected(tr("\u201C%1\u201D is not a key DictraDesk knows").arg(keyName));
    return KeyChord(modifiers, key);
}

QString KeyChord::toPortableText() const
{
    if (m_key == 0)
        return {};
    QString text;
    for (const ModifierName& modifier : kPortableOrder) {
        if (m_modifiers.testFlag(modifier.modifier))
            text += QLatin1String(modifier.portable) + QLatin1Char('+');
    }
    return text + keynames::portableName(m_key);
}

int KeyChord::combined() const
{
    // Qt's modifier bits lie above its key codes, so the two never overlap: Ctrl+D is 0x04000000 |
    // 0x44 = 0x04000044.
    return m_key == 0 ? 0 : static_cast<int>(m_modifiers.toInt()) | m_key;
}

QString KeyChord::displayName() const
{
    if (m_fn)
        return QStringLiteral("Fn Key");
    if (m_key == 0)
        return tr("No hotkey");
    QStringList names;
    for (const ShownModifier& modifier : kShownOrder) {
        if (m_modifiers.testFlag(modifier.modifier))
            names << QLatin1String(modifier.name);
    }
    names << keynames::portableName(m_key);
    return names.join(QLatin1String(" + "));
}

QString KeyChord::shortSymbol() const
{
    // Unlike displayName(), this has no wording for an empty chord: the result is then an empty
    // string.
    if (m_fn)
        return QStringLiteral("fn");
    QStringList names;
    for (const ShownModifier& modifier : kShownOrder) {
        if (m_modifiers.testFlag(modifier.modifier))
            names << QLatin1String(modifier.chip);
    }
    names << keynames::portableName(m_key);
    return names.join(QLatin1Char(' '));
}

bool KeyChord::modifiersMatch(Qt::KeyboardModifiers held, bool fnHeld) const
{
    if (m_fn)
        return fnHeld;
    // Both sides are cut to kModifiers, so a held Keypad bit does not spoil a match, while an
    // extra Shift does. The key is not compared here.
    return (held & kModifiers) == m_modifiers;
}

} // namespace dictra
