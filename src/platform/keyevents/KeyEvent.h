// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>

namespace dictra {

// Platform-neutral keyboard events, as the hotkey tables read them. Modifier flags use one
// bit per logical modifier (either Control key sets control, either Alt key option, either
// Super key command); the space bar has its own neutral key code.
enum class KeyEventType { keyDown, keyUp, flagsChanged };

namespace keyflag {
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
inline constexpr std::uint64_t fn = 0x800000;
} // namespace keyflag

inline constexpr int kSpaceKeyCode = 49;

struct KeyEvent {
    KeyEventType type = KeyEventType::keyDown;
    int keyCode = 0;         // kSpaceKeyCode for the space bar; any other value for other keys
    std::uint64_t flags = 0; // modifiers held after this event
};

} // namespace dictra
