#pragma once

#include <QString>

#include <array>
#include <optional>

namespace dictra {

// The four push-to-talk hotkeys, stored by their raw values.
enum class HotkeyType { fnKey, controlSpace, optionSpace, commandShiftSpace };

namespace hotkey {

inline constexpr std::array<HotkeyType, 4> allCases = {HotkeyType::fnKey, HotkeyType::controlSpace,
                                                       HotkeyType::optionSpace, HotkeyType::commandShiftSpace};

QString rawValue(HotkeyType type);                               // "fn", "ctrl+space", ...
std::optional<HotkeyType> fromRawValue(const QString& raw);      // exact match only
QString displayName(HotkeyType type);                            // "Fn Key", "Control + Space", "Alt + Space", ...
QString shortSymbol(HotkeyType type);                            // "Fn", "Ctrl Space", "Alt Space", "Super Shift Space"

} // namespace hotkey
} // namespace dictra
