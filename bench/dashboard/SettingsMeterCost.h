// SPDX-License-Identifier: MIT
#pragma once

namespace dictra {
class APIKeyStore;
class HotkeyManager;
class Permissions;
} // namespace dictra

namespace dictra::bench {

class Figures;

// The CPU the settings window costs while it is open and its input meter runs on the session's
// default microphone, which hears a tone played into the virtual speaker: this process's CPU over
// wall time plus what the audio server spends on top of its own baseline (the same tone playing,
// no meter), since the meter's peak detection runs in the server. Medians of reps runs of the given
// length, as "figure level_meter_cpu_percent" (the sum) and "figure level_meter_server_cpu_percent"
// (the server's share). False when the meter did not run or gave no readings.
bool measureSettingsMeterCost(Figures& figures, HotkeyManager& hotkeys, APIKeyStore& keys, Permissions& permissions,
                              int reps, double seconds);

} // namespace dictra::bench
