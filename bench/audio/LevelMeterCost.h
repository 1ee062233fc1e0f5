// SPDX-License-Identifier: MIT
#pragma once

namespace dictra::bench {

class Figures;

// The CPU a settings surface's level meter costs by itself: the meter's own stream and its
// readings, without the window that shows them, with speech playing into the microphone. This
// process's CPU time over wall time plus what the audio server spends above its baseline (the
// same speech playing, no meter; the meter's peak detection runs in the server), in percent,
// median of `reps` runs of `seconds` each. Prints "figure level_meter_stream_cpu_percent" (the sum)
// and "figure level_meter_stream_server_cpu_percent" (the server's share). False when the meter
// could not run.
bool measureLevelMeterCost(Figures& figures, int reps, double seconds, const char* speechWav);

} // namespace dictra::bench
