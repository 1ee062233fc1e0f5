// SPDX-License-Identifier: MIT
#include "X11KeyState.h"

#include <X11/Xlib.h>
#include <memory>

namespace dictra::test {

// Asks the X server which keys are held down, and gives single keys other symbols for a while.
// Each function that talks to the server opens a display connection of its own and closes it on
// return. What lasts between calls is the list of saved mappings: set adds to it, and the
// destructor plays it back.
QStringList keysDownAmong(const QStringList& keysymNames)
{
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display)
        return {QStringLiteral("<no display>")};
    char keys[32] = {};
    XQueryKeymap(display.get(), keys);
    QStringList down;
    for (const QString& name : keysymNames) {
        const KeySym sym = XStringToKeysym(name.toLatin1().constData());
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display.get(), sym);
        // The keymap has one bit per keycode, eight to a byte: keycode 50 is bit 2 of byte 6. A
        // code of 0 means that the name or its symbol has no key.
        if (code != 0 && ((keys[code / 8] >> (code % 8)) & 1))
            down << name;
    }
    return down;
}

} // namespace dictra::test

namespace dictra::test {

namespace {

std::unique_ptr<Display, int (*)(Display*)> openDisplay()
{
    return {XOpenDisplay(nullptr), XCloseDisplay};
}

} // namespace

int ScopedKeyMapping::keycodeOf(const QString& keysymName)
{
    const auto display = openDisplay();
    const KeySym sym = XStringToKeysym(keysymName.toLatin1().constData());
    return display && sym != NoSymbol ? XKeysymToKeycode(display.get(), sym) : 0;
}

void ScopedKeyMapping::set(int keycode, const QString& keysymName)
{
    const auto display = openDisplay();
    if (!display)
        return;
    int perKeycode = 0;
    KeySym* current = XGetKeyboardMapping(display.get(), static_cast<KeyCode>(keycode), 1, &perKeycode);
    Saved saved{keycode, {}};
    for (int i = 0; i < perKeycode; ++i)
        saved.keysyms << current[i];
    XFree(current);
    // Newest first: if a keycode was set twice, the destructor writes its oldest entry last, which
    // holds the original symbols.
    m_saved.prepend(saved);

    const KeySym sym = keysymName.isEmpty() ? NoSymbol : XStringToKeysym(keysymName.toLatin1().constData());
    // As many entries as the key had before, so no modifier level keeps an old symbol.
    std::vector<KeySym> replacement(static_cast<std::size_t>(perKeycode), sym);
    XChangeKeyboardMapping(display.get(), keycode, perKeycode, replacement.data(), 1);
    XSync(display.get(), False);
}

ScopedKeyMapping::~ScopedKeyMapping()
{
    const auto display = openDisplay();
    if (!display)
        return;
    for (const Saved& saved : m_saved) {
        std::vector<KeySym> keysyms(saved.keysyms.begin(), saved.keysyms.end());
        XChangeKeyboardMapping(display.get(), saved.keycode, static_cast<int>(keysyms.size()), keysyms.data(), 1);
    }
    XSync(display.get(), False);
}

} // namespace dictra::test
