// SPDX-License-Identifier: MIT
#include "platform/injection/x11/X11ErrorTrap.h"

#include <X11/Xlib.h>

namespace dictra {
namespace {

// Replaces Xlib's process-wide error handler while a trap exists; the flag is global because the
// handler receives no user data.
bool s_failed = false;

int recordError(Display*, XErrorEvent*)
{
    s_failed = true;
    return 0;
}

} // namespace

X11ErrorTrap::X11ErrorTrap(_XDisplay* display) : m_display(display)
{
    // Flushes out errors of earlier requests, so they reach the previous handler.
    XSync(m_display, False);
    s_failed = false;
    m_previous = reinterpret_cast<AnyHandler>(XSetErrorHandler(&recordError));
}

X11ErrorTrap::~X11ErrorTrap()
{
    XSync(m_display, False);
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(m_previous));
}

bool X11ErrorTrap::failed()
{
    XSync(m_display, False);
    return s_failed;
}

} // namespace dictra
