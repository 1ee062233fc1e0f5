// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <array>
#include <optional>

namespace dictra {

// The four push-to-talk hotkeys, stored by their raw values, and Control + Shift + Space, which
// the named actions may use besides them.
enum class HotkeyType { fnKey, controlSpace, optionSpace, commandShiftSpace, controlShiftSpace };

namespace hotkey {

// Every push-to-talk hotkey, in the order the settings pickers list them.
inline constexpr std::array<HotkeyType, 4> allCases = {HotkeyType::fnKey, HotkeyType::controlSpace,
                                                       HotkeyType::optionSpace, HotkeyType::commandShiftSpace};
// Every chord a named action may have.
inline constexpr std::array<HotkeyType, 5> actionCases = {HotkeyType::fnKey, HotkeyType::controlSpace,
                                                          HotkeyType::optionSpace, HotkeyType::commandShiftSpace,
                                                          HotkeyType::controlShiftSpace};

QString rawValue(HotkeyType type); // "fn", "ctrl+space", "opt+space", "cmd+shift+space", "ctrl+shift+space"
// A push-to-talk hotkey: exact match only (no case folding, no trimming).
std::optional<HotkeyType> fromRawValue(const QString& raw);
// A named action's chord: a raw value of actionCases, case and surrounding spaces ignored, or the
// same written "Ctrl+Shift+Space".
std::optional<HotkeyType> actionChordFromText(const QString& text);
QString displayName(HotkeyType type); // "Fn Key", "Control + Space", "Alt + Space", "Super + Shift + Space"
QString shortSymbol(HotkeyType type); // "fn", "Ctrl Space", "Alt Space", "Super Shift Space"

} // namespace hotkey
} // namespace dictra
