// SPDX-License-Identifier: MIT
#pragma once

namespace dictra::bench {

struct HotkeyHandlerCost {
    double perEventNs = 0;          // median over a realistic mix of typing and one dictation
    double perReportingEventNs = 0; // the press and release that report (and log)
    bool reported = false;          // the hotkey was seen at all
};

// Needs a QCoreApplication (the reports are queued to it). rounds: repetitions of the mix.
// HotkeyManager::handleEvent alone, fed with decoded events.
HotkeyHandlerCost measureHotkeyHandler(int rounds);

struct X11HotkeyCost {
    double perRawEventNs = 0; // reading and decoding the X event, then the handler, per raw key event
    int rawEventsPerRound = 0;
    bool reported = false; // the hotkey was seen at all
    bool ok = false;       // XTest and the key source worked
};

// The same mix typed through XTest on the session's X server and read by the real X11 key source
// (the XInput2 raw events decoded on the main thread) into a HotkeyManager. Types into whatever
// window has the focus: run it before anything that must not receive keys is focused.
X11HotkeyCost measureX11HotkeyHandler(int rounds);

} // namespace dictra::bench
