// SPDX-License-Identifier: MIT
#pragma once

#include "platform/keyevents/KeyEventSource.h"

#include <QByteArray>
#include <memory>

namespace dictra {

// Observes the keyboard of the whole X11 desktop through XInput2 raw key events selected on
// the root window, on a connection of its own read from the main event loop. It never grabs,
// drops or alters an event: the focused application receives every key as usual.
//
// Modifier flags are derived from the modifier keys' own presses and releases (either Control
// key → control, either Alt or Meta key → option, either Super key → command, either Shift key
// → shift, a key the layout maps to XF86Fn → fn), so a modifier already held when observation
// begins counts only once it is pressed again. flagsChanged is delivered only when the set of
// logical flags changes. The space bar arrives as kSpaceKeyCode, every other key with a code
// that is not kSpaceKeyCode. Raw events do not auto-repeat.
class X11KeyEventSource final : public KeyEventSource {
public:
    // displayName empty: the DISPLAY variable.
    explicit X11KeyEventSource(QByteArray displayName = {});
    ~X11KeyEventSource() override;

    X11KeyEventSource(const X11KeyEventSource&) = delete;
    X11KeyEventSource& operator=(const X11KeyEventSource&) = delete;

    // True when the display opens and offers XInput 2.0+ and XTest.
    bool canObserve() const override;
    bool start(Sink sink) override;
    void stop() override;
    bool isRunning() const override;

    // The neutral code of an X key code that is not the space bar.
    static constexpr int otherKeyCode(int x11KeyCode) { return 0x10000 + x11KeyCode; }

private:
    struct Connection;

    void onReadable();
    const char* displayNameOrNull() const;

    QByteArray m_displayName;
    std::unique_ptr<Connection> m_connection;
    Sink m_sink;
    bool m_delivering = false;
};

} // namespace dictra
