// SPDX-License-Identifier: MIT
// Cost of HotkeyManager::handleEvent per key event, over typing with an occasional dictation,
// and of the press and release events themselves (which write a log line and queue a report).
#include "HotkeyHandlerCost.h"

#include "SyntheticKeys.h"
#include "core/hotkey/HotkeyManager.h"
#include "platform/keyevents/x11/X11KeyEventSource.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <X11/keysym.h>
#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace dictra;

class NullSource final : public KeyEventSource {
public:
    bool canObserve() const override { return true; }
    bool start(Sink) override { return true; }
    void stop() override {}
    bool isRunning() const override { return true; }
};

// One sentence typed with shifted capitals and a correction, then Control+Space held and released.
std::vector<KeyEvent> realisticMix()
{
    std::vector<KeyEvent> events;
    const auto tap = [&](int code, Qt::KeyboardModifiers flags) {
        events.push_back({KeyEventType::keyDown, code, flags});
        events.push_back({KeyEventType::keyUp, code, flags});
    };
    const char* sentence = "The quick brown fox jumps over the lazy dog, twice.";
    for (const char* c = sentence; *c != '\0'; ++c) {
        const bool capital = *c >= 'A' && *c <= 'Z';
        if (capital)
            events.push_back({KeyEventType::flagsChanged, 0, Qt::ShiftModifier});
        tap(*c == ' ' ? int(Qt::Key_Space) : QChar::toUpper(char16_t(*c)),
            capital ? Qt::ShiftModifier : Qt::NoModifier);
        if (capital)
            events.push_back({KeyEventType::flagsChanged, 0, {}});
    }
    events.push_back({KeyEventType::flagsChanged, 0, Qt::ControlModifier});
    tap(int(Qt::Key_Z), Qt::ControlModifier); // an undo on the way
    events.push_back({KeyEventType::keyDown, Qt::Key_Space, Qt::ControlModifier});
    events.push_back({KeyEventType::keyUp, Qt::Key_Space, Qt::ControlModifier});
    events.push_back({KeyEventType::flagsChanged, 0, {}});
    return events;
}

template <typename Fn> double medianNs(int rounds, std::size_t eventsPerRound, Fn&& round)
{
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(rounds));
    for (int i = 0; i < rounds; ++i) {
        const auto begin = std::chrono::steady_clock::now();
        round();
        const auto end = std::chrono::steady_clock::now();
        samples.push_back(std::chrono::duration<double, std::nano>(end - begin).count() /
                          static_cast<double>(eventsPerRound));
        QCoreApplication::sendPostedEvents(); // deliver the queued reports outside the timing
    }
    std::nth_element(samples.begin(), samples.begin() + rounds / 2, samples.end());
    return samples[static_cast<std::size_t>(rounds / 2)];
}

// The X11 key source with a count of what it delivered.
class CountingSource final : public KeyEventSource {
public:
    bool canObserve() const override { return m_inner.canObserve(); }
    bool start(Sink sink) override
    {
        return m_inner.start([this, sink = std::move(sink)](const KeyEvent& event) {
            ++delivered;
            sink(event);
        });
    }
    void stop() override { m_inner.stop(); }
    bool isRunning() const override { return m_inner.isRunning(); }

    long long delivered = 0;

private:
    X11KeyEventSource m_inner;
};

// The sentence of realisticMix() as X key presses and releases (keysyms), Control+Space at the end.
std::vector<std::pair<unsigned long, bool>> typedMix()
{
    std::vector<std::pair<unsigned long, bool>> keys;
    const auto tap = [&](unsigned long sym) {
        keys.emplace_back(sym, true);
        keys.emplace_back(sym, false);
    };
    const char* sentence = "The quick brown fox jumps over the lazy dog, twice.";
    for (const char* c = sentence; *c != '\0'; ++c) {
        const bool capital = *c >= 'A' && *c <= 'Z';
        if (capital)
            keys.emplace_back(XK_Shift_L, true);
        if (*c == ' ')
            tap(XK_space);
        else if (*c == ',')
            tap(XK_comma);
        else if (*c == '.')
            tap(XK_period);
        else
            tap(XK_a + static_cast<unsigned long>((capital ? *c - 'A' : *c - 'a')));
        if (capital)
            keys.emplace_back(XK_Shift_L, false);
    }
    keys.emplace_back(XK_Control_L, true);
    tap(XK_z); // an undo on the way
    tap(XK_space);
    keys.emplace_back(XK_Control_L, false);
    return keys;
}

} // namespace

namespace dictra::bench {

X11HotkeyCost measureX11HotkeyHandler(int rounds)
{
    X11HotkeyCost cost;
    SyntheticKeys keys;
    CountingSource source;
    HotkeyManager manager(source);
    int reports = 0;
    QObject::connect(&manager, &HotkeyManager::hotkeyDown, [&] { ++reports; });
    QObject::connect(&manager, &HotkeyManager::hotkeyUp, [&] { ++reports; });
    if (!keys.isAvailable() || !manager.start())
        return cost;

    const auto mix = typedMix();
    cost.rawEventsPerRound = int(mix.size());
    // One round: the keys are queued at the server first; the time runs from the first read of
    // them to the delivery of the last decoded event to the handler.
    long long perRound = -1;
    const auto round = [&]() -> double {
        for (const auto& [sym, down] : mix) {
            if (!keys.sendKeysym(sym, down))
                return -1;
        }
        keys.sync();
        const long long target = perRound < 0 ? -1 : source.delivered + perRound;
        QElapsedTimer timer;
        timer.start();
        if (target < 0) {
            // The first round learns how many events the mix decodes to (the events of modifiers
            // arrive as flag changes): all have come once nothing more arrives for 200 ms.
            long long seen = source.delivered;
            QElapsedTimer quiet;
            quiet.start();
            while (quiet.elapsed() < 200) {
                QCoreApplication::processEvents();
                if (source.delivered != seen) {
                    seen = source.delivered;
                    quiet.restart();
                }
            }
            return 0;
        }
        while (source.delivered < target && timer.elapsed() < 5000)
            QCoreApplication::processEvents();
        return source.delivered >= target ? double(timer.nsecsElapsed()) : -1;
    };
    const long long before = source.delivered;
    round();
    perRound = source.delivered - before;
    if (perRound <= 0)
        return cost;
    for (int warm = 0; warm < 5; ++warm) {
        if (round() < 0)
            return cost;
    }
    std::vector<double> samples;
    for (int i = 0; i < rounds; ++i) {
        const double ns = round();
        if (ns < 0)
            return cost;
        samples.push_back(ns / double(mix.size()));
    }
    QCoreApplication::sendPostedEvents();
    std::nth_element(samples.begin(), samples.begin() + std::ptrdiff_t(samples.size() / 2), samples.end());
    cost.perRawEventNs = samples[samples.size() / 2];
    cost.reported = reports > 0;
    cost.ok = true;
    manager.stop();
    return cost;
}

HotkeyHandlerCost measureHotkeyHandler(int rounds)
{
    NullSource source;
    HotkeyManager manager(source);
    int reports = 0;
    QObject::connect(&manager, &HotkeyManager::hotkeyDown, [&] { ++reports; });
    QObject::connect(&manager, &HotkeyManager::hotkeyUp, [&] { ++reports; });

    const std::vector<KeyEvent> mix = realisticMix();
    for (int warm = 0; warm < 20; ++warm) {
        for (const KeyEvent& event : mix)
            manager.handleEvent(event);
    }
    HotkeyHandlerCost cost;
    cost.perEventNs = medianNs(rounds, mix.size(), [&] {
        for (const KeyEvent& event : mix)
            manager.handleEvent(event);
    });

    const KeyEvent hotkey[] = {{KeyEventType::flagsChanged, 0, Qt::ControlModifier},
                               {KeyEventType::keyDown, Qt::Key_Space, Qt::ControlModifier},
                               {KeyEventType::keyUp, Qt::Key_Space, Qt::ControlModifier},
                               {KeyEventType::flagsChanged, 0, {}}};
    // Two of the four events report (and log); the figure is per reporting event.
    cost.perReportingEventNs = medianNs(rounds, 2, [&] {
        for (const KeyEvent& event : hotkey)
            manager.handleEvent(event);
    });
    QCoreApplication::sendPostedEvents();
    cost.reported = reports > 0;
    return cost;
}

} // namespace dictra::bench
