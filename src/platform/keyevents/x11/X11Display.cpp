// SPDX-License-Identifier: MIT
#include "platform/keyevents/x11/X11Display.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

namespace dictra::x11 {

// Opens Xlib connections that close themselves and checks which extensions the server offers;
// probeCapabilities() runs both checks on a connection it drops on return, while a caller with an
// open connection can run them on that.
void DisplayCloser::operator()(_XDisplay* display) const
{
    if (display)
        XCloseDisplay(display);
}

DisplayPtr openDisplay(const char* displayName)
{
    return DisplayPtr(XOpenDisplay(displayName));
}

bool hasXInput2(_XDisplay* display, int* opcode)
{
    int major = 0;
    int firstEvent = 0;
    int firstError = 0;
    if (!XQueryExtension(display, "XInputExtension", &major, &firstEvent, &firstError))
        return false;
    // Passed in as the version this client speaks and overwritten with the version the server
    // settles on, so a server answering 2.0 still passes the test below although 2.2 was asked
    // for.
    int versionMajor = 2;
    int versionMinor = 2;
    if (XIQueryVersion(display, &versionMajor, &versionMinor) != Success || versionMajor < 2)
        return false;
    if (opcode)
        *opcode = major;
    return true;
}

bool hasXTest(_XDisplay* display)
{
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    return XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor) != 0;
}

Capabilities probeCapabilities(const char* displayName)
{
    Capabilities caps;
    const DisplayPtr display = openDisplay(displayName);
    if (!display)
        return caps;
    caps.display = true;
    caps.xinput2 = hasXInput2(display.get());
    caps.xtest = hasXTest(display.get());
    return caps;
}

} // namespace dictra::x11
