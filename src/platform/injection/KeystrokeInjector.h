#pragma once

namespace dictra {

// Posts the paste keystroke (Ctrl+V on X11) to the application that has the focus.
class KeystrokeInjector {
public:
    virtual ~KeystrokeInjector() = default;

    // Whether keystrokes can be posted at all (an X server with XTest, say).
    virtual bool canPost() const = 0;
    // Posts the paste keystroke; false when the events could not be made.
    virtual bool postPaste() = 0;
};

} // namespace dictra
