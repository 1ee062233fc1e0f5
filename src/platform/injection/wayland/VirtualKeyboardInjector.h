// SPDX-License-Identifier: MIT
#pragma once

#include "platform/injection/KeystrokeInjector.h"
#include "platform/injection/PasteChord.h"
#include "platform/wayland/WaylandConnection.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <array>
#include <cstdint>
#include <vector>

namespace dictra {

namespace detail {
// The generated destroy functions are static, which a member's type may not name in a header.
inline void destroyVirtualKeyboardManager(zwp_virtual_keyboard_manager_v1* manager)
{
    zwp_virtual_keyboard_manager_v1_destroy(manager);
}
inline void destroyVirtualKeyboard(zwp_virtual_keyboard_v1* keyboard)
{
    zwp_virtual_keyboard_v1_destroy(keyboard);
}
} // namespace detail

// Posts the paste chord through a virtual keyboard of the compositor's (the virtual-keyboard
// protocol of wlroots compositors such as sway). The keyboard is made once, on the connection's
// seat, with a US keymap of its own, and lives as long as this object: the seat then always has a
// keyboard, and applications have bound theirs before the first paste. The key codes do not
// depend on the user's layout, since the compositor reads them with the keymap uploaded here.
// Main thread only (the thread of the connection).
class VirtualKeyboardInjector final : public KeystrokeInjector {
public:
    explicit VirtualKeyboardInjector(wayland::WaylandConnection& connection, PasteChord chord = PasteChord::ctrlV);
    ~VirtualKeyboardInjector() override;

    VirtualKeyboardInjector(const VirtualKeyboardInjector&) = delete;
    VirtualKeyboardInjector& operator=(const VirtualKeyboardInjector&) = delete;

    // False when the compositor offers no virtual keyboards or no seat, or the connection broke.
    bool canPost() const override;
    // The chord's keys down and up again, each modifier key followed by the modifier state it
    // makes, then flushed; false when nothing can be posted.
    PasteStep beginPaste() override;

    void setPasteChord(PasteChord chord) override { m_chord = chord; }
    PasteChord pasteChord() const { return m_chord; }

private:
    // One key event of the chord and the modifier state once it happened.
    struct KeyStep {
        std::uint32_t key;
        bool pressed;
        std::uint32_t depressedModifiers;
    };

    bool uploadKeymap();

    wayland::WaylandConnection& m_connection;
    PasteChord m_chord;
    wayland::Proxy<zwp_virtual_keyboard_manager_v1, detail::destroyVirtualKeyboardManager> m_manager;
    wayland::Proxy<zwp_virtual_keyboard_v1, detail::destroyVirtualKeyboard> m_keyboard;
    // The key events of every chord, in the order they are sent.
    std::array<std::vector<KeyStep>, kPasteChords.size()> m_steps;
};

} // namespace dictra
