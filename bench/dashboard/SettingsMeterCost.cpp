// SPDX-License-Identifier: MIT
#include "SettingsMeterCost.h"

#include "audio/LevelMonitor.h"
#include "ui/settings/RecordingSettingsPanel.h"
#include "ui/settings/SettingsView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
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

// Runs the event loop for ms milliseconds, sleeping while there is nothing to do.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

bool measureSettingsMeterCost(HotkeyManager& hotkeys, APIKeyStore& keys, Permissions& permissions, int reps,
                              double seconds)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        std::fprintf(stderr, "bench_dashboard: no PulseAudio for the input meter (run inside scripts/test-env.sh)\n");
        return false;
    }
    QTemporaryDir work;
    const QString tone = work.filePath(QStringLiteral("tone.wav"));
    if (QProcess::execute(QStringLiteral("sox"),
                          {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                           QStringLiteral("1"), tone, QStringLiteral("synth"), QString::number(seconds + 5),
                           QStringLiteral("sine"), QStringLiteral("300"), QStringLiteral("vol"),
                           QStringLiteral("0.5")}) != 0) {
        std::fprintf(stderr, "bench_dashboard: sox is needed to make the tone\n");
        return false;
    }
    std::vector<double> percents;
    for (int i = 0; i < reps; ++i) {
        QProcess player;
        player.start(QStringLiteral("paplay"), {QStringLiteral("--device=vspk"), tone});
        SettingsView view(hotkeys, keys, permissions);
        view.show();
        const auto* panel = view.findChild<RecordingSettingsPanel*>();
        if (panel == nullptr || !panel->levelMonitor().isRunning()) {
            std::fprintf(stderr, "bench_dashboard: the settings window's input meter is not running\n");
            return false;
        }
        int readings = 0;
        QObject::connect(&panel->levelMonitor(), &LevelMonitor::levelChanged, [&](AudioLevel) { ++readings; });
        runFor(300); // the window's first paints and the stream's start are not the meter's cost
        readings = 0;
        QElapsedTimer wall;
        wall.start();
        const double cpu0 = processCpuSeconds();
        runFor(int(seconds * 1000));
        percents.push_back(100.0 * (processCpuSeconds() - cpu0) / (double(wall.nsecsElapsed()) / 1e9));
        view.close();
        player.kill();
        player.waitForFinished(2000);
        if (readings == 0) {
            std::fprintf(stderr, "bench_dashboard: the input meter gave no readings\n");
            return false;
        }
    }
    std::sort(percents.begin(), percents.end());
    std::printf("figure level_meter_cpu_percent %.2f %%\n", percents[percents.size() / 2]);
    std::fflush(stdout);
    return true;
}

} // namespace dictra::bench
