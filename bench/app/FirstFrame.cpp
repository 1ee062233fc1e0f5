// SPDX-License-Identifier: MIT
#include "FirstFrame.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <vector>

namespace dictra::bench {
namespace {

// Polls an X server for drawn windows of one process. A poll walks the window tree from the root,
// picks viewable windows whose pid property matches, sorts them by size into pill or tray icon,
// and reads their pixels back. Both results stay set between polls, so the two windows may be
// found in different ones. Polling needs an open display, which the caller checks first.
constexpr int kPillWidth = 400; // PillView::kWidth x kHeight
constexpr int kPillHeight = 50;
constexpr int kLargestTrayIcon = 128;

// A window can vanish or be unmapped between two requests: such errors are expected here.
int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

struct ImageDeleter {
    void operator()(XImage* image) const { XDestroyImage(image); }
};

} // namespace

struct FirstFrame::Connection {
    Display* display = nullptr;
    Atom pidAtom = None;
    bool pill = false;
    bool tray = false;

    ~Connection()
    {
        if (display)
            XCloseDisplay(display);
    }

    long long pidOf(Window window) const
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        long long pid = -1;
        if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                               &data) == Success &&
            data) {
            // Xlib hands back format 32 data as longs, 8 bytes each on 64-bit Linux, hence the
            // unsigned long. A missing property leaves -1.
            if (type == XA_CARDINAL && format == 32 && count == 1)
                pid = static_cast<long long>(*reinterpret_cast<unsigned long*>(data));
            XFree(data);
        }
        return pid;
    }

    bool painted(Window window, const XWindowAttributes& attributes) const
    {
        const std::unique_ptr<XImage, ImageDeleter> image(XGetImage(display, window, 0, 0, unsigned(attributes.width),
                                                                    unsigned(attributes.height), AllPlanes, ZPixmap));
        // XGetImage fails if the window has gone or lies partly off the screen; that counts as not
        // painted, and a later poll can try again.
        if (!image)
            return false;
        for (int y = 0; y < attributes.height; ++y) {
            for (int x = 0; x < attributes.width; ++x) {
                if (XGetPixel(image.get(), x, y) != 0)
                    return true;
            }
        }
        return false;
    }

    void visit(Window window, long long pid)
    {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes))
            return;
        if (attributes.map_state == IsViewable && pidOf(window) == pid) {
            const bool isPill = attributes.width == kPillWidth && attributes.height == kPillHeight;
            const bool isIcon = attributes.width <= kLargestTrayIcon && attributes.height <= kLargestTrayIcon;
            // A set flag saves reading the image again. A 400 wide window exceeds the 128 limit,
            // so a finished pill never falls through to the icon branch.
            if (isPill && !pill)
                pill = painted(window, attributes);
            else if (isIcon && !tray)
                tray = painted(window, attributes);
        }
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return;
        const std::vector<Window> list(children, children + count);
        if (children)
            XFree(children);
        // Children are visited whoever owns the parent: a window manager's frame or a tray can
        // hold this process's windows.
        for (Window child : list)
            visit(child, pid);
    }
};

FirstFrame::FirstFrame() : m_connection(std::make_unique<Connection>())
{
    // The handler is process-wide; Xlib's default one would exit the program on the first such
    // error.
    XSetErrorHandler(ignoreErrors);
    m_connection->display = XOpenDisplay(nullptr);
    if (m_connection->display)
        m_connection->pidAtom = XInternAtom(m_connection->display, "_NET_WM_PID", False);
}

FirstFrame::~FirstFrame() = default;

bool FirstFrame::isAvailable() const
{
    return m_connection->display != nullptr;
}

bool FirstFrame::pillAndTrayPainted(long long pid)
{
    Connection& c = *m_connection;
    c.visit(DefaultRootWindow(c.display), pid);
    XSync(c.display, False);
    return c.pill && c.tray;
}

} // namespace dictra::bench
