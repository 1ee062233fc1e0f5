#include "LevelMeterCost.h"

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
namespace {

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

bool measureLevelMeterCost(int reps, double seconds, const char* speechWav)
{
    std::vector<double> percents;
    for (int i = 0; i < reps; ++i) {
        QProcess speech;
        speech.start(QStringLiteral("paplay"), {QStringLiteral("--device=vspk"), QString::fromLocal8Bit(speechWav)});
        LevelMonitor meter;
        int readings = 0;
        QObject::connect(&meter, &LevelMonitor::levelChanged, [&readings](AudioLevel) { ++readings; });
        meter.start({});
        if (!meter.isRunning())
            return false;
        QEventLoop settle;
        QTimer::singleShot(300, &settle, &QEventLoop::quit); // the stream's start is not the meter's cost
        settle.exec();
        QElapsedTimer wall;
        const double cpu0 = processCpuSeconds();
        wall.start();
        QEventLoop loop;
        QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
        loop.exec();
        const double cpu = processCpuSeconds() - cpu0;
        percents.push_back(100.0 * cpu / (double(wall.nsecsElapsed()) / 1e9));
        meter.stop();
        speech.kill();
        speech.waitForFinished(2000);
        if (readings == 0)
            return false;
    }
    std::sort(percents.begin(), percents.end());
    std::printf("figure level_meter_cpu_percent %.2f %%\n", percents[percents.size() / 2]);
    std::fflush(stdout);
    return true;
}

} // namespace dictra::bench
