// SPDX-License-Identifier: MIT
#include "LevelMeterCost.h"

#include "BenchSupport.h"
#include "ServerCpu.h"
#include "audio/LevelMonitor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace dictra::bench {

// Each repetition plays the speech and takes two windows of equal requested length, first without
// the meter and then with it, so the server's extra load is the difference of two percentages.
// Signals and timers are served by the event loop that runs during both windows, and the handler's
// counters are shared with the loop body. Samples gather in four vectors, and their medians are
// printed only after every repetition has succeeded; a failure returns early and prints none.
bool measureLevelMeterCost(Figures& figures, int reps, double seconds, const char* speechWav)
{
    const pid_t server = sessionPulseServer();
    if (server == 0) {
        figures.fail("cannot find this session's PulseAudio server in /proc");
        return false;
    }
    std::vector<double> percents;
    std::vector<double> serverShares;
    std::vector<double> rates;
    std::vector<double> gaps;
    for (int i = 0; i < reps; ++i) {
        QProcess speech;
        speech.start(QStringLiteral("paplay"), {QStringLiteral("--device=vspk"), QString::fromLocal8Bit(speechWav)});
        // The server's baseline: the same speech playing, no meter.
        runEventLoopFor(300);
        QElapsedTimer idleWall;
        idleWall.start();
        const double idle0 = cpuSecondsOf(server);
        runEventLoopFor(int(seconds * 1000));
        // Divides by the measured wall time, since the event loop may run longer than the
        // requested window.
        const double idleServerPercent =
            100.0 * (cpuSecondsOf(server) - idle0) / (double(idleWall.nsecsElapsed()) / 1e9);

        LevelMonitor meter;
        int readings = 0;
        int measured = 0;
        qint64 lastMs = -1;
        qint64 longestGapMs = 0;
        QElapsedTimer wall;
        QObject::connect(&meter, &LevelMonitor::levelChanged, [&](AudioLevel) {
            ++readings;
            // The timer is invalid until wall.start(), so readings from the settling time count in
            // readings but not in the rate or the gaps.
            if (!wall.isValid())
                return;
            const qint64 now = wall.elapsed();
            // A gap needs two readings: at 40, 90 and 220 ms the longest is 130.
            if (lastMs >= 0)
                longestGapMs = std::max(longestGapMs, now - lastMs);
            lastMs = now;
            ++measured;
        });
        meter.start({});
        if (!meter.isRunning()) {
            figures.fail("the level meter did not start");
            return false;
        }
        runEventLoopFor(300); // the stream's start is not the meter's cost
        const double cpu0 = processCpuSeconds();
        const double server0 = cpuSecondsOf(server);
        wall.start();
        runEventLoopFor(int(seconds * 1000));
        const double cpu = processCpuSeconds() - cpu0;
        const double serverCpu = cpuSecondsOf(server) - server0;
        const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
        const double share = 100.0 * serverCpu / wallSeconds - idleServerPercent;
        // With the server at 3% against a baseline of 2%, and 0.5% spent here, share is 1 and the
        // sum 1.5.
        percents.push_back(100.0 * cpu / wallSeconds + share);
        serverShares.push_back(share);
        rates.push_back(double(measured) / wallSeconds);
        gaps.push_back(double(longestGapMs));
        meter.stop();
        speech.kill();
        // Waits for the player to exit, so that its speech does not overlap the next baseline.
        speech.waitForFinished(2000);
        if (readings == 0 || idle0 < 0 || server0 < 0) {
            figures.fail("the level meter gave no readings, or the audio server went away");
            return false;
        }
    }
    figures.median("level_meter_stream_cpu_percent", percents, "%");
    figures.median("level_meter_stream_server_cpu_percent", serverShares, "%");
    // What the user sees: how often the meter moves, and its longest stall.
    figures.median("level_meter_updates_per_second", rates, "/s", 1);
    figures.median("level_meter_longest_gap_ms", gaps, "ms", 0);
    // Also false if the caller's figures had already failed before this call.
    return figures.ok();
}

} // namespace dictra::bench
