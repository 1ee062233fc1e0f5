// SPDX-License-Identifier: MIT
#include "SettingsMeterCost.h"

#include "BenchSupport.h"
#include "ServerCpu.h"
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
namespace {

// CPU of this process and of the audio server over one stretch of the event loop, each in percent
// of one core.
struct Stretch {
    double ownPercent = 0;
    double serverPercent = 0;
    // False when the server's CPU time could not be read at either end; serverPercent means
    // nothing then, so the caller checks this before it uses the stretch.
    bool ok = false;
};

// Reads both CPU counters before and after running the event loop, and divides by the wall time
// that really passed rather than by the requested seconds, since the loop may overrun. With 0.05 s
// of CPU over 5.0 s of wall time the result is 1 %.
Stretch measureStretch(pid_t server, double seconds)
{
    QElapsedTimer wall;
    wall.start();
    const double own0 = processCpuSeconds();
    const double server0 = cpuSecondsOf(server);
    runEventLoopFor(int(seconds * 1000));
    const double server1 = cpuSecondsOf(server);
    const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    Stretch stretch;
    stretch.ownPercent = 100.0 * (processCpuSeconds() - own0) / wallSeconds;
    stretch.serverPercent = 100.0 * (server1 - server0) / wallSeconds;
    // cpuSecondsOf marks a failed read with a negative value, for instance when the server has
    // exited in between.
    stretch.ok = server0 >= 0 && server1 >= 0;
    return stretch;
}

} // namespace

bool measureSettingsMeterCost(Figures& figures, HotkeyManager& hotkeys, APIKeyStore& keys, Permissions& permissions,
                              int reps, double seconds)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        figures.fail("no PulseAudio for the input meter (run inside scripts/test-env.sh)");
        return false;
    }
    const pid_t server = sessionPulseServer();
    if (server == 0) {
        figures.fail("cannot find this session's PulseAudio server in /proc");
        return false;
    }
    QTemporaryDir work;
    const QString tone = work.filePath(QStringLiteral("tone.wav"));
    // The tone has to outlast both stretches, the two waits of 300 ms and the opening of the
    // window. With 5 s stretches it lasts 15 s for about 10.6 s of waiting. If it ended early, the
    // metered stretch would no longer be compared under the same load as the baseline.
    if (!test::writeTone(tone, 300, 2 * seconds + 5)) {
        figures.fail("cannot write the tone");
        return false;
    }
    std::vector<double> totals;
    std::vector<double> serverShares;
    std::vector<double> baselines;
    for (int i = 0; i < reps; ++i) {
        // Each repetition starts its own player, so both of its stretches hear the same tone. On
        // an early return the QProcess destructor ends the player.
        const std::unique_ptr<QProcess> player(test::playInto(QStringLiteral("vspk"), tone));
        // The baseline: the same tone playing and this process idle, no meter anywhere.
        runEventLoopFor(300);
        // Must be taken before the window exists, because showing the window starts the meter.
        // Measuring it anew in each repetition keeps slow drift in the server's load out of the
        // difference.
        const Stretch idle = measureStretch(server, seconds);

        Settings stored;
        SettingsModel editCopy(stored, keys);
        // Lives for one repetition only, so the next baseline runs without a meter.
        SettingsView view(hotkeys, editCopy, permissions);
        view.show();
        const auto* panel = view.findChild<RecordingSettingsPanel*>();
        if (panel == nullptr || !panel->levelMonitor().isRunning()) {
            figures.fail("the settings window's input meter is not running");
            return false;
        }
        int readings = 0;
        QObject::connect(&panel->levelMonitor(), &LevelMonitor::levelChanged, [&](AudioLevel) { ++readings; });
        runEventLoopFor(300); // the window's first paints and the stream's start are not the meter's cost
        // Readings from the settling time do not count: the check below must prove that the meter
        // worked during the measured stretch itself.
        readings = 0;
        const Stretch metered = measureStretch(server, seconds);
        view.close();
        player->kill();
        player->waitForFinished(2000);
        if (!idle.ok || !metered.ok) {
            figures.fail("the audio server went away during the measurement");
            return false;
        }
        if (readings == 0) {
            figures.fail("the input meter gave no readings");
            return false;
        }
        // If the server takes 2.0 % in the baseline and 3.5 % with the meter, the share is 1.5 %;
        // with 1.0 % in this process the total is 2.5 %. Noise can make the share slightly
        // negative.
        const double share = metered.serverPercent - idle.serverPercent;
        serverShares.push_back(share);
        baselines.push_back(idle.serverPercent);
        totals.push_back(metered.ownPercent + share);
    }
    std::fprintf(stderr, "bench_dashboard: audio server at rest with the tone playing: %.2f %% (median)\n",
                 median(baselines).value_or(-1));
    figures.median("level_meter_cpu_percent", totals, "%");
    figures.median("level_meter_server_cpu_percent", serverShares, "%");
    return figures.ok();
}

} // namespace dictra::bench
