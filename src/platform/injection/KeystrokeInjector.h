// SPDX-License-Identifier: MIT
#pragma once

#include "platform/injection/PasteChord.h"

#include <QStringList>
#include <chrono>

namespace dictra {

// One step of a paste that is made in steps: either the paste is over (posted says whether the
// keystroke went out), or the next step is due after `wait`.
struct PasteStep {
    bool finished = true;
    bool posted = false;
    std::chrono::milliseconds wait{0};

    static PasteStep done(bool posted) { return {true, posted, {}}; }
    static PasteStep after(std::chrono::milliseconds wait) { return {false, false, wait}; }
};

// Posts the paste keystroke (Ctrl+V unless told otherwise) to the application that has the focus.
class KeystrokeInjector {
public:
    virtual ~KeystrokeInjector() = default;

    // Whether keystrokes can be posted at all (an X server with XTest, say).
    virtual bool canPost() const = 0;
    // Posts the paste keystroke, in steps that the caller waits between with timers: beginPaste(),
    // then continuePaste() each time the wait the last step asked for is over, until a step is
    // finished; its `posted` is false when the events could not be made. Backends that have
    // nothing to wait for post everything in beginPaste().
    virtual PasteStep beginPaste() = 0;
    virtual PasteStep continuePaste() { return PasteStep::done(false); }

    // The chord the next paste posts. Backends that post one chord fixed at their
    // construction keep it.
    virtual void setPasteChord(PasteChord chord) { (void)chord; }
    // The names of the application that has the keyboard focus (on X11 its WM_CLASS instance and
    // class); empty where the desktop does not say.
    virtual QStringList focusedApplication() const { return {}; }
};

} // namespace dictra
