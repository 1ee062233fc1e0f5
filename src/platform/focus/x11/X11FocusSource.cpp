// SPDX-License-Identifier: MIT
#include "platform/focus/x11/X11FocusSource.h"

#include "platform/injection/x11/FocusedApplication.h"

#include <QLoggingCategory>
#include <X11/Xlib.h>

// Reads the focused application over an X connection of its own, opened once at construction and
// closed with the object. If the opening fails it is not tried again: canTell() stays false and
// focusedApplication() returns an empty list.
Q_LOGGING_CATEGORY(lcFocusX11, "dictra.focus.x11", QtInfoMsg)

namespace dictra {

void X11FocusSource::DisplayCloser::operator()(_XDisplay* display) const
{
    if (display)
        XCloseDisplay(display);
}

X11FocusSource::X11FocusSource() : m_display(XOpenDisplay(nullptr))
{
    if (!m_display)
        qCInfo(lcFocusX11) << "No X display: the focused application is not known";
}

X11FocusSource::~X11FocusSource() = default;

QStringList X11FocusSource::focusedApplication()
{
    return m_display ? x11::focusedApplication(m_display.get()) : QStringList();
}

} // namespace dictra
