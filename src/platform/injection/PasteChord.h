// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <linux/input-event-codes.h>
#include <span>

namespace dictra {

// The keystroke that makes the focused application paste. Most applications take Ctrl+V;
// terminals want Ctrl+Shift+V, and Shift+Insert works in both (and in X11 terminals). The copy
// chords that go with them (Ctrl+C, Ctrl+Shift+C, Ctrl+Insert) read a selection; they are posted
// the same way and never stored as a paste chord.
enum class PasteChord { ctrlV, ctrlShiftV, shiftInsert, ctrlC, ctrlShiftC, ctrlInsert };

// What a chord is made of: its name as shown to the user and its keys as evdev key codes (the
// codes of linux/input-event-codes.h that Wayland keyboards speak). Modifiers go down in order
// before the key and come up in reverse order after it.
struct PasteChordKeys {
    static constexpr std::size_t kMaxModifiers = 2;

    PasteChord chord;
    const char* displayName;
    std::array<std::uint32_t, kMaxModifiers> modifierKeys;
    std::size_t modifierCount;
    std::uint32_t key;

    constexpr std::span<const std::uint32_t> modifiers() const { return {modifierKeys.data(), modifierCount}; }
};

// Every chord, in the order of the enum. A new chord is one more enumerator and one more row.
inline constexpr std::array<PasteChordKeys, 6> kPasteChords = {{
    {PasteChord::ctrlV, "Ctrl+V", {KEY_LEFTCTRL}, 1, KEY_V},
    {PasteChord::ctrlShiftV, "Ctrl+Shift+V", {KEY_LEFTCTRL, KEY_LEFTSHIFT}, 2, KEY_V},
    {PasteChord::shiftInsert, "Shift+Insert", {KEY_LEFTSHIFT}, 1, KEY_INSERT},
    {PasteChord::ctrlC, "Ctrl+C", {KEY_LEFTCTRL}, 1, KEY_C},
    {PasteChord::ctrlShiftC, "Ctrl+Shift+C", {KEY_LEFTCTRL, KEY_LEFTSHIFT}, 2, KEY_C},
    {PasteChord::ctrlInsert, "Ctrl+Insert", {KEY_LEFTCTRL}, 1, KEY_INSERT},
}};

constexpr const PasteChordKeys& pasteChordKeys(PasteChord chord)
{
    return kPasteChords[static_cast<std::size_t>(chord)];
}

// The copy chord of the application that pastes with `paste`: Ctrl+Shift+C where Ctrl+Shift+V
// pastes (a terminal, where Ctrl+C would interrupt the running program), Ctrl+Insert where
// Shift+Insert does, else Ctrl+C.
constexpr PasteChord copyChordFor(PasteChord paste)
{
    switch (paste) {
    case PasteChord::ctrlShiftV:
    case PasteChord::ctrlShiftC:
        return PasteChord::ctrlShiftC;
    case PasteChord::shiftInsert:
    case PasteChord::ctrlInsert:
        return PasteChord::ctrlInsert;
    case PasteChord::ctrlV:
    case PasteChord::ctrlC:
        break;
    }
    return PasteChord::ctrlC;
}

// Whether a chord holds a modifier key.
constexpr bool chordHolds(const PasteChordKeys& keys, std::uint32_t modifier)
{
    for (std::size_t i = 0; i < keys.modifierCount; ++i) {
        if (keys.modifierKeys[i] == modifier)
            return true;
    }
    return false;
}

static_assert(
    [] {
        for (std::size_t i = 0; i < kPasteChords.size(); ++i) {
            if (static_cast<std::size_t>(kPasteChords[i].chord) != i ||
                kPasteChords[i].modifierCount > PasteChordKeys::kMaxModifiers)
                return false;
        }
        return true;
    }(),
    "kPasteChords lists every chord once, in the order of the enum");

} // namespace dictra
