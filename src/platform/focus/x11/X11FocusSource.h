// SPDX-License-Identifier: MIT
#pragma once

#include "platform/focus/FocusSource.h"

#include <memory>

struct _XDisplay;

namespace dictra {

// The focused application's WM_CLASS names, read on a connection of its own to the X server
// named by DISPLAY (x11::focusedApplication, as the paste chords read it).
class X11FocusSource final : public FocusSource {
public:
    X11FocusSource();
    ~X11FocusSource() override;

    X11FocusSource(const X11FocusSource&) = delete;
    X11FocusSource& operator=(const X11FocusSource&) = delete;

    bool canTell() const override { return m_display != nullptr; }
    QStringList focusedApplication() override;

private:
    struct DisplayCloser {
        void operator()(_XDisplay* display) const;
    };
    std::unique_ptr<_XDisplay, DisplayCloser> m_display;
};

} // namespace dictra
