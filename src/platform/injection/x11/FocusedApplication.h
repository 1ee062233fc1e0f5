// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

struct _XDisplay;

namespace dictra::x11 {

// The WM_CLASS names (instance, then class) of the application whose window has the keyboard
// focus: the input focus, walked up to the top-level window that carries WM_CLASS, else the
// window manager's _NET_ACTIVE_WINDOW. Empty when neither names an application.
QStringList focusedApplication(_XDisplay* display);

} // namespace dictra::x11
