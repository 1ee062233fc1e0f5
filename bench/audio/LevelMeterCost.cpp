// SPDX-License-Identifier: MIT
#include "LevelMeterCost.h"

#include "BenchSupport.h"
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

// Measures what a running level monitor costs this process while a separate paplay process feeds
// it speech. Each run starts the player and the meter, lets both settle, then compares CPU time
// with wall time over the measured stretch and collects the update rate and longest gap. Medians
// are printed only after every run has succeeded.
bool measureLevelMeterCost(int reps, double seconds, const char* speechWav)
{
    std::vector<double> percents;
    std::vector<double> rates;
    std::vector<double> gaps;
    for (int i = 0; i < reps; ++i) {
        QProcess speech;
        speech.start(QStringLiteral("paplay"), {QStringLiteral("--device=vspk"), QString::fromLocal8Bit(speechWav)});
        LevelMonitor meter;
        int readings = 0;
        int measured = 0;
        qint64 lastMs = -1;
        qint64 longestGapMs = 0;
        QElapsedTimer wall;
        QObject::connect(&meter, &LevelMonitor::levelChanged, [&](AudioLevel) {
            ++readings;
            // The timer is invalid until it is started after the settling time, so earlier
            // readings show that the meter works but stay out of the rate and gaps.
            if (!wall.isValid())
                return;
            const qint64 now = wall.elapsed();
            // A gap needs two readings: at 40, 90 and 210 ms the gaps are 50 and 120, so 120 is
            // kept.
            if (lastMs >= 0)
                longestGapMs = std::max(longestGapMs, now - lastMs);
            lastMs = now;
            ++measured;
        });
        meter.start({});
        if (!meter.isRunning())
            return false;
        runEventLoopFor(300); // the stream's start is not the meter's cost
        const double cpu0 = processCpuSeconds();
        wall.start();
        runEventLoopFor(int(seconds * 1000));
        const double cpu = processCpuSeconds() - cpu0;
        const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
        // For example, 0.05 s of CPU over 2 s of wall time gives 2.5, as a share of one core.
        percents.push_back(100.0 * cpu / wallSeconds);
        rates.push_back(double(measured) / wallSeconds);
        gaps.push_back(double(longestGapMs));
        meter.stop();
        speech.kill();
        speech.waitForFinished(2000);
        if (readings == 0)
            return false;
    }
    std::printf("figure level_meter_stream_cpu_percent %.2f %%\n", median(percents));
    // What the user sees: how often the meter moves, and its longest stall.
    std::printf("figure level_meter_updates_per_second %.1f /s\n", median(rates));
    std::printf("figure level_meter_longest_gap_ms %.0f ms\n", median(gaps));
    std::fflush(stdout);
    return true;
}

} // namespace dictra::bench
