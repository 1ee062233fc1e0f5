// SPDX-License-Identifier: MIT
// A plain X window that takes the keyboard focus and prints every key event it receives:
//   "ready <window id>" once it has the focus, then "press <keysym>" / "release <keysym>".
// The X11 hotkey test uses it to show that observed keys still reach the focused window.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdio>

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 100, 100, 240, 80, 0,
                                              BlackPixel(display, screen), WhitePixel(display, screen));
    XStoreName(display, window, "dictra-key-target");
    XSelectInput(display, window, KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask);
    XMapRaised(display, window);

    bool ready = false;
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type) {
        case MapNotify:
            XSetInputFocus(display, window, RevertToParent, CurrentTime);
            break;
        case FocusIn:
            if (!ready) {
                ready = true;
                std::printf("ready %lu\n", window);
                std::fflush(stdout);
            }
            break;
        case KeyPress:
        case KeyRelease: {
            const KeySym sym = XLookupKeysym(&event.xkey, 0);
            const char* name = XKeysymToString(sym);
            std::printf("%s %s\n", event.type == KeyPress ? "press" : "release", name ? name : "?");
            std::fflush(stdout);
            break;
        }
        default:
            break;
        }
    }
}
