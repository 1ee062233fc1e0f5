// SPDX-License-Identifier: MIT
#pragma once

#include "fake-input-client-protocol.h"
#include "platform/injection/KeystrokeInjector.h"
#include "platform/injection/PasteChord.h"
#include "platform/wayland/WaylandConnection.h"

namespace dictra {

namespace detail {
inline void destroyFakeInput(org_kde_kwin_fake_input* fakeInput)
{
    org_kde_kwin_fake_input_destroy(fakeInput);
}
} // namespace detail

// Posts the paste chord through KWin's org_kde_kwin_fake_input (version 4 has keyboard keys).
// KWin announces the global only to programs whose .desktop file lists it in
// X-KDE-Wayland-Interfaces (with an absolute Exec=), which the installed one does. Keys are
// evdev codes and go to the focused window like a real keyboard's. Main thread only.
class FakeInputInjector final : public KeystrokeInjector {
public:
    explicit FakeInputInjector(wayland::WaylandConnection& connection, PasteChord chord = PasteChord::ctrlV);
    ~FakeInputInjector() override;

    FakeInputInjector(const FakeInputInjector&) = delete;
    FakeInputInjector& operator=(const FakeInputInjector&) = delete;

    // False when KWin does not offer fake input (or only a version without keys) to this program.
    bool canPost() const override;
    PasteStep beginPaste() override;

    void setPasteChord(PasteChord chord) override { m_chord = chord; }

    // Sends one key (evdev code) down or up, flushed; false when nothing can be posted.
    bool postKey(std::uint32_t key, bool pressed);

private:
    wayland::WaylandConnection& m_connection;
    PasteChord m_chord;
    wayland::Proxy<org_kde_kwin_fake_input, detail::destroyFakeInput> m_fakeInput;
};

} // namespace dictra
