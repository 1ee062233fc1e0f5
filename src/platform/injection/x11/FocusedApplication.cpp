// SPDX-License-Identifier: MIT
#include "platform/injection/x11/FocusedApplication.h"

#include "platform/injection/x11/X11ErrorTrap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <memory>

namespace dictra::x11 {
namespace {

// Finds the WM_CLASS names of the focused application by reading the X window tree.
// focusedApplication() starts from the input focus; classAround() climbs from there towards the
// root and, if no window on the way has names, lets classBelow() search downwards. If that yields
// nothing, the same search runs from the window manager's active window. The windows belong to
// other clients and can vanish between two requests, so all of it runs under one X11ErrorTrap, and
// an error discards the result.
struct XFreeDeleter {
    void operator()(void* data) const
    {
        if (data != nullptr)
            XFree(data);
    }
};
using XPointer = std::unique_ptr<unsigned char, XFreeDeleter>;

// How far up and down the window tree the search goes (frames of the window manager, the
// application's own child windows).
constexpr int kMaxDepth = 8;

QStringList classOf(Display* display, Window window)
{
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint) == 0)
        return {};
    // Both strings are owned from here on, so they are freed on return; either may be null.
    const std::unique_ptr<char, XFreeDeleter> name(hint.res_name);
    const std::unique_ptr<char, XFreeDeleter> klass(hint.res_class);
    QStringList names;
    for (const char* part : {hint.res_name, hint.res_class}) {
        const QString text = part != nullptr ? QString::fromLocal8Bit(part) : QString();
        // Equal names are listed once: "xterm" and "xterm" give one entry, while "firefox" and
        // "Firefox" stay two, as the comparison is case-sensitive.
        if (!text.isEmpty() && !names.contains(text))
            names << text;
    }
    return names;
}

struct Family {
    Window parent = None;
    std::unique_ptr<Window, XFreeDeleter> children;
    unsigned count = 0;
};

Family familyOf(Display* display, Window window)
{
    Family family;
    Window root = None;
    Window* children = nullptr;
    // On failure the count is forced to 0, so callers never index the null children, and parent
    // stays None, which ends the climb in classAround().
    if (XQueryTree(display, window, &root, &family.parent, &children, &family.count) != 0)
        family.children.reset(children);
    else
        family.count = 0;
    return family;
}

// The first window below (and including) window that carries WM_CLASS.
QStringList classBelow(Display* display, Window window, int depth)
{
    QStringList names = classOf(display, window);
    // A window at depth 8 is still asked for its class, but its children are not.
    if (!names.isEmpty() || depth >= kMaxDepth)
        return names;
    const Family family = familyOf(display, window);
    for (unsigned i = 0; i < family.count && names.isEmpty(); ++i)
        names = classBelow(display, family.children.get()[i], depth + 1);
    return names;
}

// The names of window or of its nearest ancestor with WM_CLASS; failing that, of a window of the
// top-level frame (a reparenting window manager puts the client inside its frame).
QStringList classAround(Display* display, Window window)
{
    const Window root = DefaultRootWindow(display);
    Window topLevel = window;
    for (int depth = 0; window != None && window != root && depth < kMaxDepth; ++depth) {
        QStringList names = classOf(display, window);
        if (!names.isEmpty())
            return names;
        topLevel = window;
        window = familyOf(display, window).parent;
    }
    // topLevel is the last window asked below the root. If the search began at the root itself, it
    // stops here, since searching down from there could name any application on the screen.
    return topLevel != root ? classBelow(display, topLevel, 0) : QStringList();
}

Window activeWindow(Display* display)
{
    const Atom property = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // Offset 0 and length 1 count in 32-bit units, so exactly one window id is asked for.
    if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &remaining, &data) != Success)
        return None;
    const XPointer owned(data);
    if (type != XA_WINDOW || format != 32 || count != 1 || data == nullptr)
        return None;
    // Xlib returns format 32 data as unsigned long, even where that has 64 bits.
    return static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
}

} // namespace

QStringList focusedApplication(_XDisplay* display)
{
    if (display == nullptr)
        return {};
    X11ErrorTrap trap(display);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    QStringList names;
    // None and PointerRoot are special values, not windows whose tree can be read.
    if (focus != None && focus != PointerRoot)
        names = classAround(display, focus);
    if (names.isEmpty()) {
        const Window active = activeWindow(display);
        if (active != None)
            names = classAround(display, active);
    }
    return trap.failed() ? QStringList() : names;
}

} // namespace dictra::x11
