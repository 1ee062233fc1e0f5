// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

namespace dictra {

// Names the application whose window has the keyboard focus, where the desktop tells: on X11 its
// WM_CLASS, on Wayland the app_id of the window the compositor reports active.
class FocusSource {
public:
    virtual ~FocusSource() = default;

    // Whether this desktop names the focused application at all (GNOME on Wayland does not).
    virtual bool canTell() const = 0;
    // The focused application's names (on X11 its WM_CLASS instance and class, on Wayland its
    // app_id); empty when there is none or the desktop does not say. Main thread; never waits for
    // more than a round trip to the display server.
    virtual QStringList focusedApplication() = 0;
};

// Where the desktop does not say: every dictation gets the default style.
class NoFocusSource final : public FocusSource {
public:
    bool canTell() const override { return false; }
    QStringList focusedApplication() override { return {}; }
};

} // namespace dictra
