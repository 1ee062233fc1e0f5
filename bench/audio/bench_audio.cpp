// SPDX-License-Identifier: MIT
// Recorder figures on the virtual microphone of scripts/test-env.sh:
//   press_to_first_sample_ms      the X key event that completes Control+Space (posted through XTest
//                                 and read by the real X11 key source into the HotkeyManager, whose
//                                 report starts the recorder) until the first sample is captured
//   start_to_first_sample_ms      startRecording() until the first sample is captured
//   stop_to_m4a_ready_ms_<N>s     stopRecording() + compressToM4A() after N seconds of speech
//   encode_after_stop_ms_60s      compressToM4A() of a 60 s WAV without a pre-encoded twin
//   m4a_bytes_per_second, wav_m4a_ratio
//   level_meter_stream_cpu_percent  the settings' live input meter alone (its stream and readings,
//                                 no window), CPU over wall time, the audio server's share above
//                                 its baseline included (level_meter_stream_server_cpu_percent);
//                                 bench_dashboard measures it with the settings window open
// Usage: bench_audio [--reps N] [--no-long]   (N defaults to 5; N=1 is a quick check)
#include "BenchSupport.h"
#include "LevelMeterCost.h"
#include "SyntheticKeys.h"
#include "audio/AudioRecorder.h"
#include "core/DebugLog.h"
#include "core/hotkey/HotkeyManager.h"
#include "platform/keyevents/x11/X11KeyEventSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace dictra;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

bool run(const QString& program, const QStringList& args)
{
    return QProcess::execute(program, args) == 0;
}

struct Recording {
    QString wav;
    double stopToReadyMs = 0;
    qint64 wavBytes = 0;
    qint64 m4aBytes = 0;
    double seconds = 0;
};

// The recorder answers a start or a stop through its signals: waits for the answer with the
// event loop turning.
template <typename Ok, typename Failed, typename Call>
Expected<QString, RecorderFailure> answerOf(AudioRecorder& recorder, Ok ok, Failed failed, Call call)
{
    std::optional<Expected<QString, RecorderFailure>> answer;
    QObject context;
    QObject::connect(&recorder, ok, &context, [&](const QString& wav) { answer.emplace(wav); });
    QObject::connect(&recorder, failed, &context,
                     [&](const RecorderFailure& failure) { answer.emplace(unexpected(failure)); });
    (recorder.*call)();
    const auto t0 = Clock::now();
    while (!answer && msSince(t0) < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!answer)
        return unexpected(RecorderFailure::platform(QStringLiteral("no answer")));
    return *answer;
}

Expected<QString, RecorderFailure> startNow(AudioRecorder& recorder)
{
    return answerOf(recorder, &AudioRecorder::started, &AudioRecorder::startFailed, &AudioRecorder::startRecording);
}

Expected<QString, RecorderFailure> stopNow(AudioRecorder& recorder)
{
    return answerOf(recorder, &AudioRecorder::stopped, &AudioRecorder::stopFailed, &AudioRecorder::stopRecording);
}

void cancelNow(AudioRecorder& recorder)
{
    recorder.cancelRecording();
    const auto t0 = Clock::now();
    while (recorder.isRecording() && msSince(t0) < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Records `seconds` of looping speech; optionally keeps a copy of the WAV before compression.
std::optional<Recording> recordSpeech(AudioRecorder& recorder, const QString& speech, int seconds,
                                      const QString& keepCopyAs = {})
{
    auto started = startNow(recorder);
    if (!started) {
        std::fprintf(stderr, "start failed: %s\n", qPrintable(started.error().description));
        return std::nullopt;
    }
    QProcess player;
    player.start(QStringLiteral("paplay"), {QStringLiteral("--device=vspk"), speech});
    QThread::msleep(static_cast<unsigned long>(seconds) * 1000);
    Recording r;
    const auto t0 = Clock::now();
    auto wav = stopNow(recorder);
    if (!wav)
        return std::nullopt;
    const double stopMs = msSince(t0);
    player.kill();
    player.waitForFinished(2000);
    r.wav = wav.value();
    r.wavBytes = QFileInfo(r.wav).size();
    r.seconds = double(r.wavBytes - 44) / 32000.0;
    if (!keepCopyAs.isEmpty())
        QFile::copy(r.wav, keepCopyAs);
    const auto t1 = Clock::now();
    auto m4a = recorder.compressToM4A(r.wav);
    if (!m4a)
        return std::nullopt;
    r.stopToReadyMs = stopMs + msSince(t1);
    r.m4aBytes = QFileInfo(m4a.value()).size();
    QFile::remove(m4a.value());
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    dictra::installLogMessageHandler(); // one log, as in the program
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DICTRA_ENV_ROOT")) {
        std::fprintf(stderr, "bench_audio: run inside scripts/test-env.sh (it records the virtual microphone)\n");
        return 2;
    }
    int reps = 5;
    bool longCase = true;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--reps") && i + 1 < args.size())
            reps = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--no-long"))
            longCase = false;
        else if (args[i] == QLatin1String("--quick")) {
            reps = 3;
            longCase = false;
        }
    }

    QTemporaryDir work;
    const QString phrase = work.filePath(QStringLiteral("phrase.wav"));
    const QString speech = work.filePath(QStringLiteral("speech.wav"));
    if (!run(QStringLiteral("espeak-ng"),
             {QStringLiteral("-w"), phrase,
              QStringLiteral("Please add the quarterly figures to the report and send it to the team before noon. "
                             "Remember that the meeting on Thursday moves to the larger room.")}) ||
        !run(QStringLiteral("sox"), {phrase, speech, QStringLiteral("repeat"), QStringLiteral("40")})) {
        std::fprintf(stderr, "bench_audio: espeak-ng and sox are needed to make the speech\n");
        return 2;
    }

    // The settings' level meter, before anything else of this process runs.
    bench::Figures figures("bench_audio");
    if (!bench::measureLevelMeterCost(figures, reps, longCase ? 5.0 : 2.0, qPrintable(speech)))
        return 2;

    AudioRecorder recorder;
    bool ok = true;

    // From the key press: the hotkey monitor of the application on the session's X server.
    bench::SyntheticKeys keys;
    X11KeyEventSource source;
    HotkeyManager hotkeys(source);
    bool started = false;
    QObject::connect(&recorder, &AudioRecorder::started, [&] { started = true; });
    QObject::connect(&hotkeys, &HotkeyManager::hotkeyDown, [&] { recorder.startRecording(); });
    if (!keys.isAvailable() || !hotkeys.start()) {
        std::fprintf(stderr, "bench_audio: no XTest or no key monitor on this display\n");
        return 2;
    }
    std::vector<double> pressToSample;
    for (int i = 0; i < 4 * reps + 1 && ok; ++i) {
        QThread::msleep(150);
        started = false;
        keys.pressControl();
        keys.sync();
        QCoreApplication::processEvents(); // the Control press is read before the clock starts
        const auto t0 = Clock::now();
        keys.pressSpace();
        while ((!started || recorder.capturedFrames() == 0) && msSince(t0) < 3000)
            QCoreApplication::processEvents();
        const double ms = msSince(t0);
        if (!started || recorder.capturedFrames() == 0) {
            std::fprintf(stderr, "bench_audio: the key press started no recording\n");
            ok = false;
        } else if (i > 0) { // the first press warms up the key path
            pressToSample.push_back(ms);
        }
        keys.releaseControlSpace();
        cancelNow(recorder);
        QCoreApplication::processEvents();
    }
    hotkeys.stop();
    figures.median("press_to_first_sample_ms", pressToSample, "ms");

    std::vector<double> firstSample;
    for (int i = 0; i < 4 * reps && ok; ++i) {
        QThread::msleep(150);
        const auto t0 = Clock::now();
        recorder.startRecording();
        while (recorder.capturedFrames() == 0 && recorder.isRecording() && msSince(t0) < 3000)
            QCoreApplication::processEvents();
        if (recorder.capturedFrames() == 0) {
            ok = false;
            break;
        }
        firstSample.push_back(msSince(t0));
        cancelNow(recorder);
    }
    figures.median("start_to_first_sample_ms", firstSample, "ms");

    std::vector<double> ratios, bytesPerSecond;
    auto measure = [&](int seconds, int runs, const char* name, std::vector<QString>* copies) {
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            const QString copy = copies ? work.filePath(QStringLiteral("copy%1.wav").arg(i)) : QString();
            const auto r = recordSpeech(recorder, speech, seconds, copy);
            if (!r) {
                ok = false;
                return;
            }
            times.push_back(r->stopToReadyMs);
            ratios.push_back(double(r->wavBytes) / double(r->m4aBytes));
            bytesPerSecond.push_back(double(r->m4aBytes) / r->seconds);
            if (copies)
                copies->push_back(copy);
        }
        figures.median(name, times, "ms");
    };

    measure(10, reps, "stop_to_m4a_ready_ms_10s", nullptr);
    std::vector<QString> sixtySecondWavs;
    measure(60, std::max(1, reps * 3 / 5), "stop_to_m4a_ready_ms_60s", &sixtySecondWavs);
    if (longCase)
        measure(300, 1, "stop_to_m4a_ready_ms_300s", nullptr);

    // The baseline: the same 60 s recordings encoded from the WAV file after the stop.
    std::vector<double> encodeTimes;
    for (const QString& copy : sixtySecondWavs) {
        const QString wav = recorder.recordingsDirectory() + QStringLiteral("/baseline.wav");
        QFile::remove(wav);
        QFile::rename(copy, wav);
        const auto t0 = Clock::now();
        auto m4a = recorder.compressToM4A(wav);
        if (!m4a) {
            ok = false;
            break;
        }
        encodeTimes.push_back(msSince(t0));
        QFile::remove(m4a.value());
    }
    figures.median("encode_after_stop_ms_60s", encodeTimes, "ms");
    figures.median("m4a_bytes_per_second", bytesPerSecond, "B/s");
    figures.median("wav_m4a_ratio", ratios, "x");
    return ok ? figures.exitCode() : 1;
}
