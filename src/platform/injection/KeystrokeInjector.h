#pragma once

#include "platform/injection/PasteChord.h"

#include <QStringList>

namespace dictra {

// Posts the paste keystroke (Ctrl+V unless told otherwise) to the application that has the focus.
class KeystrokeInjector {
public:
    virtual ~KeystrokeInjector() = default;

    // Whether keystrokes can be posted at all (an X server with XTest, say).
    virtual bool canPost() const = 0;
    // Posts the paste keystroke; false when the events could not be made.
    virtual bool postPaste() = 0;

    // The chord the next postPaste() posts. Backends that post one chord fixed at their
    // construction keep it.
    virtual void setPasteChord(PasteChord chord) { (void)chord; }
    // The names of the application that has the keyboard focus (on X11 its WM_CLASS instance and
    // class); empty where the desktop does not say.
    virtual QStringList focusedApplication() const { return {}; }
};

} // namespace dictra
