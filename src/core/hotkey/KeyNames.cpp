// SPDX-License-Identifier: MIT
#include "core/hotkey/KeyNames.h"

#include <QChar>
#include <QList>
#include <Qt>
#include <array>

namespace dictra::keynames {
namespace {

// Translates keys between Qt's codes, portable names and XKB keysyms with their names. Each public
// function tries the same three groups in turn: the table of named keys, the run of function keys,
// then single characters, whose values are computed. Qt's code is the hub of every translation,
// and a key outside all three groups gives 0 or an empty string. Nothing here keeps state.
struct NamedKey {
    int qtKey;
    const char* portable;
    const char* keysymName;
    std::uint32_t keysym;
};

// The keys that are not characters, and the punctuation XKB names by word.
constexpr std::array kNamed = {
    NamedKey{Qt::Key_Space, "Space", "space", 0x20},
    NamedKey{Qt::Key_Escape, "Esc", "Escape", 0xff1b},
    NamedKey{Qt::Key_Tab, "Tab", "Tab", 0xff09},
    NamedKey{Qt::Key_Backspace, "Backspace", "BackSpace", 0xff08},
    NamedKey{Qt::Key_Return, "Return", "Return", 0xff0d},
    NamedKey{Qt::Key_Enter, "Enter", "KP_Enter", 0xff8d},
    NamedKey{Qt::Key_Insert, "Ins", "Insert", 0xff63},
    NamedKey{Qt::Key_Delete, "Del", "Delete", 0xffff},
    NamedKey{Qt::Key_Pause, "Pause", "Pause", 0xff13},
    NamedKey{Qt::Key_Print, "Print", "Print", 0xff61},
    NamedKey{Qt::Key_SysReq, "SysReq", "Sys_Req", 0xff15},
    NamedKey{Qt::Key_Home, "Home", "Home", 0xff50},
    NamedKey{Qt::Key_End, "End", "End", 0xff57},
    NamedKey{Qt::Key_Left, "Left", "Left", 0xff51},
    NamedKey{Qt::Key_Up, "Up", "Up", 0xff52},
    NamedKey{Qt::Key_Right, "Right", "Right", 0xff53},
    NamedKey{Qt::Key_Down, "Down", "Down", 0xff54},
    NamedKey{Qt::Key_PageUp, "PgUp", "Prior", 0xff55},
    NamedKey{Qt::Key_PageDown, "PgDown", "Next", 0xff56},
    NamedKey{Qt::Key_Menu, "Menu", "Menu", 0xff67},
    NamedKey{Qt::Key_ScrollLock, "ScrollLock", "Scroll_Lock", 0xff14},
    NamedKey{Qt::Key_VolumeDown, "Volume Down", "XF86AudioLowerVolume", 0x1008ff11},
    NamedKey{Qt::Key_VolumeMute, "Volume Mute", "XF86AudioMute", 0x1008ff12},
    NamedKey{Qt::Key_VolumeUp, "Volume Up", "XF86AudioRaiseVolume", 0x1008ff13},
    NamedKey{Qt::Key_MediaPlay, "Media Play", "XF86AudioPlay", 0x1008ff14},
    NamedKey{Qt::Key_Comma, ",", "comma", 0x2c},
    NamedKey{Qt::Key_Minus, "-", "minus", 0x2d},
    NamedKey{Qt::Key_Period, ".", "period", 0x2e},
    NamedKey{Qt::Key_Slash, "/", "slash", 0x2f},
    NamedKey{Qt::Key_Semicolon, ";", "semicolon", 0x3b},
    NamedKey{Qt::Key_Apostrophe, "'", "apostrophe", 0x27},
    NamedKey{Qt::Key_BracketLeft, "[", "bracketleft", 0x5b},
    NamedKey{Qt::Key_Backslash, "\\", "backslash", 0x5c},
    NamedKey{Qt::Key_BracketRight, "]", "bracketright", 0x5d},
    NamedKey{Qt::Key_QuoteLeft, "`", "grave", 0x60},
    NamedKey{Qt::Key_Equal, "=", "equal", 0x3d},
};

// Qt's codes and XKB's keysyms both number these keys without a gap, so the distance from F1
// converts one into the other: F9 is 0xffbe + 8 = 0xffc6.
constexpr int kFunctionKeys = 35;                    // F1 to F35
constexpr std::uint32_t kKeysymF1 = 0xffbe;          // XKB_KEY_F1
constexpr std::uint32_t kUnicodeKeysym = 0x01000000; // XKB's keysyms for Unicode code points

// The pointer leads into the constant table and stays valid; null sends the caller on to the next
// group.
const NamedKey* named(int qtKey)
{
    for (const NamedKey& key : kNamed) {
        if (key.qtKey == qtKey)
            return &key;
    }
    return nullptr;
}

// Counted from zero, so F1 gives 0 and callers must test for >= 0, not for a nonzero value.
int functionIndex(int qtKey)
{
    const int index = qtKey - Qt::Key_F1;
    return index >= 0 && index < kFunctionKeys ? index : -1;
}

// A key that is a character: a printable code point below Qt's special keys.
bool isCharacter(int qtKey)
{
    // Shuts out the control codes on both sides of ASCII's printable range, and the space, which
    // the table holds.
    if (qtKey <= 0x20 || qtKey >= 0x01000000 || (qtKey >= 0x7f && qtKey < 0xa0) || qtKey > 0x10ffff)
        return false;
    const auto cp = static_cast<char32_t>(qtKey);
    // Qt counts space separators as printable, so the no-break space (0xa0) passes the first test
    // and needs the second to be refused.
    return QChar::isPrint(cp) && !QChar::isSpace(cp);
}

char32_t lowerCase(int qtKey)
{
    return QChar::toLower(static_cast<char32_t>(qtKey));
}

} // namespace

QString portableName(int qtKey)
{
    if (const NamedKey* key = named(qtKey))
        return QString::fromLatin1(key->portable);
    if (const int index = functionIndex(qtKey); index >= 0)
        return QStringLiteral("F%1").arg(index + 1);
    // Going through UCS-4 keeps a character beyond 0xffff whole, as it takes two QChars.
    if (isCharacter(qtKey))
        return QString::fromUcs4(std::array{QChar::toUpper(static_cast<char32_t>(qtKey))}.data(), 1);
    return {};
}

int fromPortableName(const QString& name)
{
    for (const NamedKey& key : kNamed) {
        if (name.compare(QLatin1String(key.portable), Qt::CaseInsensitive) == 0)
            return key.qtKey;
    }
    // A lone "F" is the letter and is left to the character step below.
    if (name.size() > 1 && (name.front() == QLatin1Char('F') || name.front() == QLatin1Char('f'))) {
        bool ok = false;
        const int number = name.mid(1).toInt(&ok);
        // "F0", "F01" and "F36" fail here and go on to the character step, which gives 0 for them
        // as they have more than one code point.
        if (ok && number >= 1 && number <= kFunctionKeys && !name.mid(1).startsWith(QLatin1Char('0')))
            return Qt::Key_F1 + number - 1;
    }
    // Counts code points, not QChars, so one character stored as a surrogate pair is still one
    // key.
    const QList<uint> points = name.toUcs4();
    if (points.size() != 1)
        return 0;
    // Qt codes letters by their upper case, so "d" and "D" both give 0x44.
    const int key = static_cast<int>(QChar::toUpper(static_cast<char32_t>(points.front())));
    return isCharacter(key) ? key : 0;
}

std::uint32_t keysym(int qtKey)
{
    if (const NamedKey* key = named(qtKey))
        return key->keysym;
    if (const int index = functionIndex(qtKey); index >= 0)
        return kKeysymF1 + static_cast<std::uint32_t>(index);
    if (!isCharacter(qtKey))
        return 0;
    // Lowering has to come before the Latin-1 test: U+0178 lies outside Latin-1, but its lower
    // case is 0xff and keeps that value. U+0414 becomes 0x434 and so 0x01000434.
    const char32_t lower = lowerCase(qtKey);
    // Latin-1 has keysyms of the same value; every other character its Unicode keysym.
    return lower < 0x100 ? lower : kUnicodeKeysym | lower;
}

QString keysymName(int qtKey)
{
    if (const NamedKey* key = named(qtKey))
        return QString::fromLatin1(key->keysymName);
    if (const int index = functionIndex(qtKey); index >= 0)
        return QStringLiteral("F%1").arg(index + 1);
    if (!isCharacter(qtKey))
        return {};
    const char32_t lower = lowerCase(qtKey);
    // These characters are their own XKB names; other characters that reach this point, such as
    // "!", take the "U" form below.
    if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9'))
        return QString(QChar(lower));
    // XKB reads "U" and the code point for any character (Latin-1 ones as their own keysyms).
    return QStringLiteral("U%1").arg(static_cast<uint>(lower), 4, 16, QLatin1Char('0')).toUpper();
}

int fromKeysym(std::uint32_t sym)
{
    // Space and the punctuation in the table are found here by their keysyms, before the character
    // ranges are tried.
    for (const NamedKey& key : kNamed) {
        if (key.keysym == sym)
            return key.qtKey;
    }
    if (sym >= kKeysymF1 && sym < kKeysymF1 + kFunctionKeys)
        return Qt::Key_F1 + static_cast<int>(sym - kKeysymF1);
    // Stays 0 unless the keysym is a printable Latin-1 value or carries the Unicode prefix. Both
    // forms lead to the same key: 0xe4 and 0x010000e4 each give code point 0xe4.
    char32_t cp = 0;
    if ((sym > 0x20 && sym < 0x7f) || (sym >= 0xa0 && sym <= 0xff))
        cp = sym;
    else if ((sym & 0xff000000) == kUnicodeKeysym)
        cp = sym & 0x00ffffff;
    if (cp == 0)
        return 0;
    // Upper case makes the keysyms of "d" (0x64) and "D" (0x44) one key. The check then refuses
    // what is no visible character, such as a space in its Unicode form, 0x01000020.
    const int key = static_cast<int>(QChar::toUpper(cp));
    return isCharacter(key) ? key : 0;
}

} // namespace dictra::keynames
