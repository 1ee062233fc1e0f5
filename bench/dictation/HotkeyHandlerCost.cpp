// Cost of HotkeyManager::handleEvent per key event, over typing with an occasional dictation,
// and of the press and release events themselves (which write a log line and queue a report).
#include "HotkeyHandlerCost.h"

#include "core/hotkey/HotkeyManager.h"

#include <QCoreApplication>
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
    const auto tap = [&](int code, std::uint64_t flags) {
        events.push_back({KeyEventType::keyDown, code, flags});
        events.push_back({KeyEventType::keyUp, code, flags});
    };
    const char* sentence = "The quick brown fox jumps over the lazy dog, twice.";
    for (const char* c = sentence; *c != '\0'; ++c) {
        const bool capital = *c >= 'A' && *c <= 'Z';
        if (capital)
            events.push_back({KeyEventType::flagsChanged, 0, keyflag::shift});
        tap(*c == ' ' ? kSpaceKeyCode : 0x10000 + *c, capital ? keyflag::shift : 0);
        if (capital)
            events.push_back({KeyEventType::flagsChanged, 0, 0});
    }
    events.push_back({KeyEventType::flagsChanged, 0, keyflag::control});
    tap(0x10000 + 'z', keyflag::control); // an undo on the way
    events.push_back({KeyEventType::keyDown, kSpaceKeyCode, keyflag::control});
    events.push_back({KeyEventType::keyUp, kSpaceKeyCode, keyflag::control});
    events.push_back({KeyEventType::flagsChanged, 0, 0});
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

} // namespace

namespace dictra::bench {

HotkeyHandlerCost measureHotkeyHandler(int rounds)
{
    NullSource source;
    HotkeyManager manager(source);
    int reports = 0;
    manager.onHotkeyDown = [&] { ++reports; };
    manager.onHotkeyUp = [&] { ++reports; };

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

    const KeyEvent hotkey[] = {{KeyEventType::flagsChanged, 0, keyflag::control},
                               {KeyEventType::keyDown, kSpaceKeyCode, keyflag::control},
                               {KeyEventType::keyUp, kSpaceKeyCode, keyflag::control},
                               {KeyEventType::flagsChanged, 0, 0}};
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
