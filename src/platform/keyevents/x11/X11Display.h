// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

// Xlib's display type, without pulling Xlib's macros (None, Bool, KeyPress, ...) into every
// file that includes this header.
struct _XDisplay;

namespace dictra::x11 {

struct DisplayCloser {
    void operator()(_XDisplay* display) const;
};

// An Xlib connection of its own, closed when the pointer goes.
using DisplayPtr = std::unique_ptr<_XDisplay, DisplayCloser>;

// Opens a connection to displayName (nullptr: the DISPLAY variable); empty when that fails.
DisplayPtr openDisplay(const char* displayName = nullptr);

// What the X server offers for observing global keys and posting keystrokes.
struct Capabilities {
    bool display = false; // the server could be reached
    bool xinput2 = false; // XInput 2.0 or later (raw key events)
    bool xtest = false;   // XTest (synthetic key events)

    bool canObserveAndPost() const { return display && xinput2 && xtest; }
};

// Asks the server through a short-lived connection of its own.
Capabilities probeCapabilities(const char* displayName = nullptr);

// The XInput2 version check on an open connection; announces 2.2 so raw events are delivered
// even while another client holds a grab. Sets opcode to the extension's major opcode.
bool hasXInput2(_XDisplay* display, int* opcode = nullptr);
bool hasXTest(_XDisplay* display);

} // namespace dictra::x11
