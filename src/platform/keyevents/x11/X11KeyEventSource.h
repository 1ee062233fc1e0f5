// SPDX-License-Identifier: MIT
#pragma once

#include "platform/keyevents/KeyEventSource.h"

#include <QByteArray>
#include <QCoreApplication>
#include <memory>

namespace dictra {

// Observes the keyboard of the whole X11 desktop through XInput2 raw key events selected on
// the root window, on a connection of its own read from the main event loop. It never grabs,
// drops or alters an event: the focused application receives every key as usual.
//
// Modifiers are derived from the modifier keys' own presses and releases (either Control key →
// Qt::ControlModifier, either Alt or Meta key → Qt::AltModifier, either Super key →
// Qt::MetaModifier, either Shift key → Qt::ShiftModifier, a key the layout maps to XF86Fn → fn),
// so a modifier already held when observation begins counts only once it is pressed again.
// flagsChanged is delivered only when the set of modifiers changes. Every other key arrives as
// the Qt key of its unshifted keysym in the current layout (read again whenever the keyboard
// mapping changes), so a chord is the same key whatever the layout puts where. Raw events do not
// auto-repeat.
class X11KeyEventSource final : public KeyEventSource {
    Q_DECLARE_TR_FUNCTIONS(dictra::X11KeyEventSource)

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
    // A chord is refused when the current layout has no key for its key or one of its modifiers.
    QString refusal(const KeyChord& chord) const override;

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
