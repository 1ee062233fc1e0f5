// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <array>
#include <optional>

namespace dictra {

// The four push-to-talk hotkeys, stored by their raw values.
enum class HotkeyType { fnKey, controlSpace, optionSpace, commandShiftSpace };

namespace hotkey {

// Every hotkey, in the order the settings pickers list them.
inline constexpr std::array<HotkeyType, 4> allCases = {HotkeyType::fnKey, HotkeyType::controlSpace,
                                                       HotkeyType::optionSpace, HotkeyType::commandShiftSpace};

QString rawValue(HotkeyType type);                          // "fn", "ctrl+space", "opt+space", "cmd+shift+space"
std::optional<HotkeyType> fromRawValue(const QString& raw); // exact match only (no case folding, no trimming)
QString displayName(HotkeyType type); // "Fn Key", "Control + Space", "Alt + Space", "Super + Shift + Space"
QString shortSymbol(HotkeyType type); // "fn", "Ctrl Space", "Alt Space", "Super Shift Space"

} // namespace hotkey
} // namespace dictra
