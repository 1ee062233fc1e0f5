// SPDX-License-Identifier: MIT
#pragma once

namespace dictra {
class APIKeyStore;
class HotkeyManager;
class Permissions;
} // namespace dictra

namespace dictra::bench {

// The process's CPU over wall time while the settings window is open and its input meter runs on
// the session's default microphone, which hears a tone played into the virtual speaker: the
// median of reps runs of the given length, as "figure level_meter_cpu_percent". False when the
// meter did not run or gave no readings.
bool measureSettingsMeterCost(HotkeyManager& hotkeys, APIKeyStore& keys, Permissions& permissions, int reps,
                              double seconds);

} // namespace dictra::bench
