// SPDX-License-Identifier: MIT
#pragma once

#include "platform/keyevents/KeyEventSource.h"

// Qt defines "emit" as a macro; keep this header usable after Qt headers (callers that include
// it after a QObject header use flags(), keyDown() and keyUp(), or deliver()).
#pragma push_macro("emit")
#undef emit

namespace dictra::test {

// The modifiers held in a test's key events, Fn among them (KeyEvent keeps Fn on its own).
struct Held {
    Qt::KeyboardModifiers modifiers;
    bool fn = false;

    friend constexpr Held operator|(Held a, Held b) { return {a.modifiers | b.modifiers, a.fn || b.fn}; }
};
inline constexpr Held kCtrl{Qt::ControlModifier};
inline constexpr Held kAlt{Qt::AltModifier};
inline constexpr Held kSuper{Qt::MetaModifier};
inline constexpr Held kShift{Qt::ShiftModifier};
inline constexpr Held kFn{{}, true};

// A key source driven by the test: emit() delivers an event like the desktop would.
class FakeKeySource final : public KeyEventSource {
public:
    bool canObserve() const override { return observable; }
    bool start(Sink sink) override
    {
        ++startCount;
        if (!observable)
            return false;
        m_sink = std::move(sink);
        return true;
    }
    void stop() override { m_sink = nullptr; }
    bool isRunning() const override { return static_cast<bool>(m_sink); }

    void emit(const KeyEvent& event)
    {
        if (m_sink)
            m_sink(event);
    }
    void deliver(const KeyEvent& event) { emit(event); }
    void flags(Held held) { emit({KeyEventType::flagsChanged, 0, held.modifiers, held.fn}); }
    void keyDown(int key, Held held = {}) { emit({KeyEventType::keyDown, key, held.modifiers, held.fn}); }
    void keyUp(int key, Held held = {}) { emit({KeyEventType::keyUp, key, held.modifiers, held.fn}); }

    bool observable = true;
    int startCount = 0;

private:
    Sink m_sink;
};

} // namespace dictra::test

#pragma pop_macro("emit")
