// SPDX-License-Identifier: MIT
#pragma once

namespace dictra::bench {

// The CPU a settings surface's level meter costs by itself: the meter's own stream and its
// readings, without the window that shows them, measured as process CPU time over wall time in
// percent, median of `reps` runs of `seconds` each, with speech playing into the microphone.
// Prints "figure level_meter_stream_cpu_percent". False when the meter could not run.
bool measureLevelMeterCost(int reps, double seconds, const char* speechWav);

} // namespace dictra::bench
