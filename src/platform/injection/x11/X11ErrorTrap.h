// SPDX-License-Identifier: MIT
#pragma once

struct _XDisplay;

namespace dictra {

// Collects X errors instead of letting Xlib's default handler end the process. Only around
// requests that may fail for reasons outside our control (a keymap change racing another client,
// a window that is destroyed while we read it). Main thread only.
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(_XDisplay* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Whether a request since the trap was set failed (after a round trip to the server).
    bool failed();

private:
    // The handler in place before, kept as a plain function pointer (XErrorHandler's type cannot be
    // named without Xlib.h).
    using AnyHandler = void (*)();
    _XDisplay* m_display;
    AnyHandler m_previous = nullptr;
};

} // namespace dictra
