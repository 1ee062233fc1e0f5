// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>

namespace dictra::pastetimings {

// Every wait on the way from the clipboard to the paste keystroke. None of them sleeps: the
// output dispatcher waits for each with a timer, so the GUI thread keeps running meanwhile.

// After the clipboard is set, before the keystroke: the focused application gets a moment to see
// the new clipboard owner.
inline constexpr std::chrono::milliseconds kPauseBeforePaste{50};
// How long the paste waits for modifiers the user still holds (Shift, Alt, Super, AltGr, ...),
// looking again every kModifierPoll.
inline constexpr std::chrono::milliseconds kModifierWait{300};
inline constexpr std::chrono::milliseconds kModifierPoll{10};
// How long a borrowed keycode keeps the chord's key after the keystroke, so that the focused
// application translates the key before the mapping is taken back.
inline constexpr std::chrono::milliseconds kBorrowedKeyHold{100};

} // namespace dictra::pastetimings
