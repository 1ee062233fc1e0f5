// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <array>
#include <optional>

namespace dictra {

class KeyChord;

// The preset push-to-talk hotkeys, stored by their raw values, and the user's own chord
// (custom, stored beside it as a chord's portable text).
enum class HotkeyType { fnKey, controlSpace, optionSpace, commandShiftSpace, custom };

namespace hotkey {

// Every preset, in the order the settings pickers list them (custom follows them there).
inline constexpr std::array<HotkeyType, 4> allCases = {HotkeyType::fnKey, HotkeyType::controlSpace,
                                                       HotkeyType::optionSpace, HotkeyType::commandShiftSpace};

QString rawValue(HotkeyType type);                          // "fn", "ctrl+space", ..., "custom"
std::optional<HotkeyType> fromRawValue(const QString& raw); // exact match only (no case folding, no trimming)
// The preset's chord; an empty one for custom.
KeyChord chordOf(HotkeyType type);
// The preset whose chord this is.
std::optional<HotkeyType> presetOf(const KeyChord& chord);
QString displayName(HotkeyType type); // "Fn Key", "Control + Space", "Alt + Space", "Super + Shift + Space"
QString shortSymbol(HotkeyType type); // "fn", "Ctrl Space", "Alt Space", "Super Shift Space"

} // namespace hotkey
} // namespace dictra
