// SPDX-License-Identifier: MIT
#pragma once

#include "platform/keyevents/KeyEvent.h"

#include <QString>
#include <functional>

namespace dictra {

class KeyChord;

// Observes the keyboard of the whole desktop. It never grabs, drops or alters an event.
// Events are delivered on the thread that called start() (the main thread), from its event loop.
class KeyEventSource {
public:
    using Sink = std::function<void(const KeyEvent&)>;

    virtual ~KeyEventSource() = default;

    // Whether this process may observe global keys here at all.
    virtual bool canObserve() const = 0;
    // Begins delivering events to sink. False when observation cannot begin.
    virtual bool start(Sink sink) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Why this source cannot deliver chord (one sentence for the settings); empty when it can.
    virtual QString refusal(const KeyChord& chord) const
    {
        (void)chord;
        return {};
    }
};

} // namespace dictra
