// SPDX-License-Identifier: MIT
#include "SettingsMeterCost.h"

#include "BenchSupport.h"
#include "VirtualMicrophone.h"
#include "audio/LevelMonitor.h"
#include "core/settings/Settings.h"
#include "ui/settings/RecordingSettingsPanel.h"
#include "ui/settings/SettingsModel.h"
#include "ui/settings/SettingsView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <vector>

namespace dictra::bench {

bool measureSettingsMeterCost(HotkeyManager& hotkeys, APIKeyStore& keys, Permissions& permissions, int reps,
                              double seconds)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        std::fprintf(stderr, "bench_dashboard: no PulseAudio for the input meter (run inside scripts/test-env.sh)\n");
        return false;
    }
    QTemporaryDir work;
    const QString tone = work.filePath(QStringLiteral("tone.wav"));
    if (!test::writeTone(tone, 300, seconds + 5)) {
        std::fprintf(stderr, "bench_dashboard: cannot write the tone\n");
        return false;
    }
    std::vector<double> percents;
    for (int i = 0; i < reps; ++i) {
        const std::unique_ptr<QProcess> player(test::playInto(QStringLiteral("vspk"), tone));
        Settings stored;
        SettingsModel editCopy(stored, keys);
        SettingsView view(hotkeys, editCopy, permissions);
        view.show();
        const auto* panel = view.findChild<RecordingSettingsPanel*>();
        if (panel == nullptr || !panel->levelMonitor().isRunning()) {
            std::fprintf(stderr, "bench_dashboard: the settings window's input meter is not running\n");
            return false;
        }
        int readings = 0;
        QObject::connect(&panel->levelMonitor(), &LevelMonitor::levelChanged, [&](AudioLevel) { ++readings; });
        runEventLoopFor(300); // the window's first paints and the stream's start are not the meter's cost
        readings = 0;
        QElapsedTimer wall;
        wall.start();
        const double cpu0 = processCpuSeconds();
        runEventLoopFor(int(seconds * 1000));
        percents.push_back(100.0 * (processCpuSeconds() - cpu0) / (double(wall.nsecsElapsed()) / 1e9));
        view.close();
        player->kill();
        player->waitForFinished(2000);
        if (readings == 0) {
            std::fprintf(stderr, "bench_dashboard: the input meter gave no readings\n");
            return false;
        }
    }
    std::printf("figure level_meter_cpu_percent %.2f %%\n", median(percents));
    std::fflush(stdout);
    return true;
}

} // namespace dictra::bench
