// SPDX-License-Identifier: MIT
#include "SpareSpaceKey.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace dictra::test {

// The code stays 0 if the display cannot be opened, the mapping cannot be read or no key code is
// empty; nothing is mapped then.
SpareSpaceKey::SpareSpaceKey() : m_display(x11::openDisplay())
{
    if (!m_display)
        return;
    int minCode = 0;
    int maxCode = 0;
    XDisplayKeycodes(m_display.get(), &minCode, &maxCode);
    int perCode = 0;
    KeySym* syms = XGetKeyboardMapping(m_display.get(), static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
    if (!syms)
        return;
    // The table holds perCode symbols per key code, starting at minCode: with minCode 8 and
    // perCode 7, code 10 begins at index 14. A code is spare only if all its columns are empty.
    for (int code = maxCode; code >= minCode && m_code == 0; --code) {
        bool empty = true;
        for (int column = 0; column < perCode; ++column)
            empty = empty && syms[(code - minCode) * perCode + column] == NoSymbol;
        if (empty)
            m_code = code;
    }
    XFree(syms);
    if (m_code != 0)
        map(XK_space);
}

SpareSpaceKey::~SpareSpaceKey()
{
    // A nonzero code implies an open display, so this one check is enough before emptying the key
    // again.
    if (m_code != 0)
        map(NoSymbol);
}

void SpareSpaceKey::sendControlSpace(bool press)
{
    const KeyCode control = XKeysymToKeycode(m_display.get(), XK_Control_L);
    XTestFakeKeyEvent(m_display.get(), control, press ? True : False, CurrentTime);
    XTestFakeKeyEvent(m_display.get(), static_cast<unsigned int>(m_code), press ? True : False, CurrentTime);
    XFlush(m_display.get());
}

void SpareSpaceKey::map(unsigned long keysym)
{
    KeySym syms[] = {keysym, keysym};
    XChangeKeyboardMapping(m_display.get(), m_code, 2, syms, 1);
    // Waits until the server has processed the change, so key events sent afterwards meet the new
    // mapping.
    XSync(m_display.get(), False);
}

} // namespace dictra::test
