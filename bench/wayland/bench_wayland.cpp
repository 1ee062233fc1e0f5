// SPDX-License-Identifier: MIT
// The dictation path on a headless sway, run inside scripts/test-env-wayland.sh:
//   figure wayland_release_to_text_ms  from the release of a held Ctrl+Space (speech playing) (a sway binding runs
//                                      `dictradesk stop`) to the text in a native Wayland Qt field,
//                                      pasted through the app's virtual keyboard; the service on
//                                      127.0.0.1 answers at once; the 50 ms paste pause included.
//   figure command_to_first_sample_ms  from running `dictradesk start` to the first captured
//                                      sample in the recording's WAV file.
// The shipped dictradesk runs as its own process, as a user's session runs it; the field stamps
// each change with CLOCK_MONOTONIC, which every process shares.
//   bench_wayland [--quick]
#include "BenchSupport.h"
#include "DesktopDriver.h"
#include "FakeTranscriptionService.h"
#include "SwayDriver.h"
#include "core/APIKeyStore.h"
#include "core/DebugLog.h"
#include "platform/secrets/keychain/KeychainSecretStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using namespace dictra;
using e2e::monotonicNs;
using e2e::waitUntil;

const QByteArray kReply = "Send it today.";
const QString kTitle = QStringLiteral("DictraWaylandBench");

int fail(const char* where)
{
    std::fprintf(stderr, "bench_wayland: failed at %s\n", where);
    return 1;
}

QString recordingsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/DictraDesk/recordings");
}

// Whether a WAV file in the recordings folder holds a sample beyond its 44-byte header.
bool recordingHasSamples()
{
    const QDir folder(recordingsFolder());
    for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("*.wav")}, QDir::Files)) {
        if (file.size() > 44)
            return true;
    }
    return false;
}

// When the field first shows text (CLOCK_MONOTONIC ns), asking it every couple of milliseconds;
// -1 when it does not within timeoutMs. Each question is a round trip of a few hundred microseconds.
qint64 fieldShowsAt(e2e::PasteTargetProcess& field, const QString& text, int timeoutMs)
{
    const qint64 deadline = monotonicNs() + qint64(timeoutMs) * 1000000;
    while (monotonicNs() < deadline) {
        if (field.text() == text)
            return monotonicNs();
        e2e::pause(2);
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    dictra::installLogMessageHandler(); // one log, as in the program
    QApplication app(argc, argv);
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int runs = quick ? 3 : 9;
    if (QGuiApplication::platformName() != QLatin1String("wayland")) {
        std::fputs("bench_wayland: run it inside scripts/test-env-wayland.sh\n", stderr);
        return 1;
    }

    const QByteArray key = "sk-bench-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    KeychainSecretStore secrets;
    if (!APIKeyStore(secrets).save(QString::fromLatin1(key)))
        return fail("storing the key");
    e2e::FakeTranscriptionService service(key);
    service.setValidateAudio(false);
    service.answerText(kReply);

    // The app uploads only a recording that holds speech.
    QTemporaryDir scratch;
    const QString speech = scratch.filePath(QStringLiteral("speech.wav"));
    if (!e2e::synthesizeSpeech(QString::fromLatin1(kReply), speech))
        return fail("making the speech (espeak-ng)");

    const QString program = e2e::waylandBin(QStringLiteral("dictradesk"));
    e2e::swaymsg({QStringLiteral("bindsym --no-repeat Ctrl+space exec %1 start").arg(program)});
    e2e::swaymsg({QStringLiteral("bindsym --release Ctrl+space exec %1 stop").arg(program)});

    e2e::PasteTargetProcess target;
    if (!target.start(e2e::waylandBin(QStringLiteral("dictation_paste_target")), kTitle, false))
        return fail("starting the field");
    QProcess dictradesk;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DICTRADESK_API_BASE_URL"), QString::fromLatin1(service.baseUrl()));
    dictradesk.setProcessEnvironment(environment);
    dictradesk.setStandardOutputFile(QProcess::nullDevice());
    dictradesk.start(program, {});
    // Ready once its start-up sequence has run.
    const QString log = qEnvironmentVariable("DICTRADESK_DEBUG_LOG");
    if (!waitUntil(
            [&log] {
                QFile file(log);
                return file.open(QIODevice::ReadOnly) && file.readAll().contains("=== DictraDesk Started ===");
            },
            15000)) {
        std::fputs("bench_wayland: dictradesk did not start\n", stderr);
        return 1;
    }

    std::vector<double> releaseToText;
    std::vector<double> commandToSample;
    for (int i = 0; i < runs; ++i) {
        if (!e2e::focusWindow(kTitle) || !target.clear())
            return fail("focusing the field");

        // The command path alone: start, first sample, stop.
        const qint64 commandAt = monotonicNs();
        QProcess::startDetached(program, {QStringLiteral("start")});
        if (!waitUntil(recordingHasSamples, 5000)) {
            std::fputs("bench_wayland: no sample after 'dictradesk start'\n", stderr);
            return 1;
        }
        commandToSample.push_back((monotonicNs() - commandAt) / 1e6);
        e2e::playIntoMicrophone(speech);
        QProcess::startDetached(program, {QStringLiteral("stop")});
        if (fieldShowsAt(target, QString::fromLatin1(kReply), 15000) < 0)
            return fail("text after dictradesk stop");
        if (!target.clear())
            return fail("clearing the field");

        // The hotkey path: hold Ctrl+Space for a second, release, text in the field.
        e2e::HeldKey hotkey;
        hotkey.start(QStringLiteral("ctrl"), QStringLiteral("space"), 2500);
        e2e::playIntoMicrophone(speech);
        if (!hotkey.waitFinished(10000))
            return fail("holding the hotkey");
        const qint64 releasedAt = monotonicNs();
        const qint64 shownAt = fieldShowsAt(target, QString::fromLatin1(kReply), 15000);
        if (shownAt < 0)
            return fail("text after the release");
        releaseToText.push_back((shownAt - releasedAt) / 1e6);
    }
    dictra::bench::Figures figures("bench_wayland");
    figures.median("wayland_release_to_text_ms", releaseToText, "ms");
    figures.median("command_to_first_sample_ms", commandToSample, "ms");
    dictradesk.terminate();
    dictradesk.waitForFinished(5000);
    return figures.exitCode();
}
