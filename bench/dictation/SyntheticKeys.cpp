// SPDX-License-Identifier: MIT
#include "SyntheticKeys.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <chrono>
#include <thread>

namespace dictra::bench {

// Posts key events through XTest on a private X connection, opened and checked for the extension
// once, at construction. If either step fails the display stays null and isAvailable() reports
// false; the sending methods use the display unchecked, so callers ask isAvailable() first.
struct SyntheticKeys::Connection {
    Display* display = nullptr;
    unsigned control = 0;
    unsigned space = 0;

    ~Connection()
    {
        if (display)
            XCloseDisplay(display);
    }

    void send(unsigned keycode, bool down) const
    {
        XTestFakeKeyEvent(display, keycode, down ? True : False, CurrentTime);
        XFlush(display);
    }
};

SyntheticKeys::SyntheticKeys() : m_connection(std::make_unique<Connection>())
{
    m_connection->display = XOpenDisplay(nullptr);
    if (!m_connection->display)
        return;
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(m_connection->display, &event, &error, &major, &minor)) {
        XCloseDisplay(m_connection->display);
        // Nulled so that ~Connection() does not close the display a second time.
        m_connection->display = nullptr;
        return;
    }
    m_connection->control = XKeysymToKeycode(m_connection->display, XK_Control_L);
    m_connection->space = XKeysymToKeycode(m_connection->display, XK_space);
}

SyntheticKeys::~SyntheticKeys() = default;

bool SyntheticKeys::isAvailable() const
{
    // A keycode of 0 means the keyboard layout has no key for that keysym.
    return m_connection->display && m_connection->control != 0 && m_connection->space != 0;
}

void SyntheticKeys::pressControlSpace()
{
    pressControl();
    // send() has already flushed Control, so the pause separates the two presses; it blocks the
    // calling thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(12));
    pressSpace();
}

void SyntheticKeys::pressControl()
{
    m_connection->send(m_connection->control, true);
}

void SyntheticKeys::pressSpace()
{
    m_connection->send(m_connection->space, true);
}

bool SyntheticKeys::sendKeysym(unsigned long keysym, bool down)
{
    const KeyCode code = XKeysymToKeycode(m_connection->display, keysym);
    if (code == 0)
        return false;
    // Not flushed here: the event may wait in Xlib's buffer until sync(), so a series of keys
    // needs only one round trip.
    XTestFakeKeyEvent(m_connection->display, code, down ? True : False, CurrentTime);
    return true;
}

void SyntheticKeys::sync()
{
    XSync(m_connection->display, False);
}

void SyntheticKeys::releaseControlSpace()
{
    XTestFakeKeyEvent(m_connection->display, m_connection->space, False, CurrentTime);
    XTestFakeKeyEvent(m_connection->display, m_connection->control, False, CurrentTime);
    // Waits for the server to process both releases, where the presses are only flushed.
    XSync(m_connection->display, False);
}

} // namespace dictra::bench
