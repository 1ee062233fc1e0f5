#pragma once

namespace dictra::bench {

struct HotkeyHandlerCost {
    double perEventNs = 0;          // median over a realistic mix of typing and one dictation
    double perReportingEventNs = 0; // the press and release that report (and log)
    bool reported = false;          // the hotkey was seen at all
};

// Needs a QCoreApplication (the reports are queued to it). rounds: repetitions of the mix.
HotkeyHandlerCost measureHotkeyHandler(int rounds);

} // namespace dictra::bench
