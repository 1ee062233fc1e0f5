// SPDX-License-Identifier: MIT
#pragma once

#include "platform/keyevents/KeyEventSource.h"

// Qt defines "emit" as a macro; keep this header usable after Qt headers (callers that include
// it after a QObject header use flags(), keyDown() and keyUp(), or deliver()).
#pragma push_macro("emit")
#undef emit

namespace dictra::test {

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
    void flags(std::uint64_t f) { emit({KeyEventType::flagsChanged, 0, f}); }
    void keyDown(int code, std::uint64_t f = 0) { emit({KeyEventType::keyDown, code, f}); }
    void keyUp(int code, std::uint64_t f = 0) { emit({KeyEventType::keyUp, code, f}); }

    bool observable = true;
    int startCount = 0;

private:
    Sink m_sink;
};

} // namespace dictra::test

#pragma pop_macro("emit")
