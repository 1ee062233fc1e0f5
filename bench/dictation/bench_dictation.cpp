// SPDX-License-Identifier: MIT
// The dictation path as the user feels it, run inside scripts/test-env.sh:
//   figure hotkey_handler_ns      cost per key event of typing with a dictation, from the X event as
//                                 the server sends it: read and decoded by the X11 key source, then
//                                 handled by the HotkeyManager (keys posted through XTest)
//   figure hotkey_manager_ns      the HotkeyManager's handler alone per decoded event
//   figure hotkey_report_event_ns cost of a press or release event that reports
//   figure release_to_text_ms     from the release of Control+Space to the text in the field of
//                                 another process (the 50 ms paste pause included), with the
//                                 transcription service on 127.0.0.1 answering at once; median of
//                                 dictations of about one second of speech.
//   figure gui_stall_ms_after_release  the longest time the GUI thread stayed away from its event
//                                 loop (a 5 ms timer ticking on it) from the release to the text in
//                                 the field; the larger of two medians: plain dictations, and
//                                 dictations with Shift still held at the release, so that the
//                                 paste waits for it.
// The application object runs in this process; the key release is posted through XTest and the
// paste target stamps each change of its field with CLOCK_MONOTONIC, which every process shares.
//   bench_dictation [--quick]
#include "DesktopDriver.h"
#include "FakeTranscriptionService.h"
#include "GuiStallProbe.h"
#include "HotkeyHandlerCost.h"
#include "SpeechAudio.h"
#include "SyntheticKeys.h"
#include "app/AppDelegate.h"
#include "core/APIKeyStore.h"
#include "core/DebugLog.h"
#include "platform/secrets/keychain/KeychainSecretStore.h"

#include <QApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <X11/keysym.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace dictra;
using e2e::monotonicNs;
using e2e::waitUntil;

const QByteArray kReply = "Send it today.";

bool insideTestSession()
{
    return !qEnvironmentVariableIsEmpty("DICTRA_ENV_ROOT") && !qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME") &&
           !qEnvironmentVariableIsEmpty("XDG_DATA_HOME") && !qEnvironmentVariableIsEmpty("DICTRADESK_DEBUG_LOG");
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double msBetween(qint64 fromNs, qint64 toNs)
{
    return static_cast<double>(toNs - fromNs) / 1e6;
}

// Where one dictation's time went after the release, in ms from the release.
struct Timeline {
    double transcribing = 0; // the recorder has stopped; the upload task starts
    double uploaded = 0;     // the whole request reached the service
    double idle = 0;         // the text is back on the main thread
    double text = 0;         // the field of the other process shows it
    double stall = 0;        // the longest gap between ticks of the GUI thread until then
};

class DictationRun {
public:
    bool setUp(const QString& speechPath)
    {
        m_speech = speechPath;
        m_key = "sk-bench-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        KeychainSecretStore secrets;
        if (!APIKeyStore(secrets).save(QString::fromLatin1(m_key)))
            return fail("could not store the key in the session's keyring");
        m_service = std::make_unique<e2e::FakeTranscriptionService>(m_key);
        m_service->setValidateAudio(false); // answer at once; the upload is checked afterwards
        m_service->answerText(kReply);
        qputenv("DICTRADESK_API_BASE_URL", m_service->baseUrl());

        if (!m_target.start(QStringLiteral(DICTRA_PASTE_TARGET), QStringLiteral("DictraBenchTarget"), true))
            return fail("the paste target did not start");
        if (!m_keys.isAvailable())
            return fail("no XTest on this display");

        m_app = std::make_unique<AppDelegate>(QStringList{}); // X11: no backend depends on the bus
        QObject::connect(&m_app->stateManager(), &AppStateManager::stateChanged, &m_app->stateManager(), [this] {
            if (m_app->stateManager().state().kind() == AppState::Kind::transcribing)
                m_transcribingNs = monotonicNs();
            else if (m_app->stateManager().state().kind() == AppState::Kind::idle)
                m_idleNs = monotonicNs();
        });
        m_app->start();
        const QString permission = QStringLiteral("Microphone permission: true");
        if (!waitUntil([&] { return readLog().contains(permission); }, 5000))
            return fail("the microphone is not available");
        return true;
    }

    // One dictation; nothing when it did not deliver. With holdShift, Shift goes down during the
    // recording and stays down over the release until the text has arrived.
    std::optional<Timeline> dictate(bool holdShift = false)
    {
        if (!m_target.clear() || !m_target.focus())
            return miss("the paste target lost its focus");
        m_target.takeChanges();
        const auto state = [this] { return m_app->stateManager().state().kind(); };

        m_keys.pressControlSpace();
        if (!waitUntil([&] { return state() == AppState::Kind::recording; }, 3000))
            return miss("no recording after the press");
        e2e::playIntoMicrophone(m_speech);
        waitUntil([] { return false; }, 150);
        if (holdShift) {
            m_keys.sendKeysym(XK_Shift_L, true);
            m_keys.sync();
        }

        m_transcribingNs = m_idleNs = 0;
        const std::size_t uploadsBefore = m_service->uploads().size();
        m_stall.clear();
        const qint64 releaseNs = monotonicNs();
        m_keys.releaseControlSpace();

        qint64 textNs = 0;
        waitUntil(
            [&] {
                for (const auto& change : m_target.takeChanges()) {
                    if (change.text == QString::fromUtf8(kReply))
                        textNs = change.monotonicNs;
                }
                return textNs != 0;
            },
            15000);
        if (holdShift) {
            m_keys.sendKeysym(XK_Shift_L, false);
            m_keys.sync();
        }
        if (textNs == 0)
            return miss("the text never reached the field: " + m_app->stateManager().state().traceName());
        waitUntil([&] { return state() == AppState::Kind::idle; }, 5000);
        const auto uploads = m_service->uploads();
        if (uploads.size() != uploadsBefore + 1)
            return miss("expected one upload per dictation");
        m_lastUpload = uploads.back().file;
        return Timeline{msBetween(releaseNs, m_transcribingNs), msBetween(releaseNs, uploads.back().receivedNs),
                        msBetween(releaseNs, m_idleNs), msBetween(releaseNs, textNs),
                        m_stall.longestGapMs(releaseNs, textNs)};
    }

    const QByteArray& lastUpload() const { return m_lastUpload; }

    static bool fail(const QString& why)
    {
        std::fprintf(stderr, "bench_dictation: %s\n", qPrintable(why));
        return false;
    }
    static std::nullopt_t miss(const QString& why)
    {
        fail(why);
        return std::nullopt;
    }

private:
    static QString readLog()
    {
        QFile log(debugLogPath());
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    QString m_speech;
    QByteArray m_key;
    std::unique_ptr<e2e::FakeTranscriptionService> m_service;
    e2e::PasteTargetProcess m_target;
    bench::SyntheticKeys m_keys;
    std::unique_ptr<AppDelegate> m_app;
    bench::GuiStallProbe m_stall;
    qint64 m_transcribingNs = 0;
    qint64 m_idleNs = 0;
    QByteArray m_lastUpload;
};

} // namespace

int main(int argc, char** argv)
{
    dictra::installLogMessageHandler(); // one log, as in the program
    if (!insideTestSession()) {
        std::fputs("bench_dictation runs inside scripts/test-env.sh (it records, pastes and stores a key).\n", stderr);
        return 2;
    }
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    QApplication app(argc, argv);

    // Typed before the paste target exists, so that the keys reach no window of this run.
    const bench::X11HotkeyCost x11 = bench::measureX11HotkeyHandler(quick ? 31 : 101);
    if (!x11.ok || !x11.reported) {
        std::fputs("bench_dictation: the X11 key source did not deliver the typed keys\n", stderr);
        return 1;
    }
    std::printf("figure hotkey_handler_ns %.0f ns\n", x11.perRawEventNs);
    const bench::HotkeyHandlerCost hotkey = bench::measureHotkeyHandler(quick ? 101 : 301);
    std::printf("figure hotkey_manager_ns %.0f ns\n", hotkey.perEventNs);
    std::printf("figure hotkey_report_event_ns %.0f ns\n", hotkey.perReportingEventNs);
    std::fflush(stdout);
    if (!hotkey.reported)
        return 1;

    QTemporaryDir scratch;
    const QString speech = scratch.filePath(QStringLiteral("speech.wav"));
    if (!e2e::synthesizeSpeech(QString::fromUtf8(kReply), speech)) {
        std::fputs("bench_dictation: espeak-ng could not write the speech\n", stderr);
        return 1;
    }

    // The application's trace lines go to standard output; keep it for the figures alone.
    std::fflush(stdout);
    const int figures = ::dup(STDOUT_FILENO);
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, STDOUT_FILENO);
    ::close(devNull);

    DictationRun run;
    if (!run.setUp(speech))
        return 1;
    const int dictations = quick ? 5 : 15;
    std::vector<Timeline> timelines;
    for (int i = 0; i < dictations + 1; ++i) {
        const std::optional<Timeline> timeline = run.dictate();
        if (!timeline)
            return 1;
        if (i > 0) // the first one warms up the encoder, the network stack and the clipboard
            timelines.push_back(*timeline);
    }
    std::vector<double> heldStalls;
    for (int i = 0; i < dictations; ++i) {
        const std::optional<Timeline> timeline = run.dictate(true);
        if (!timeline)
            return 1;
        heldStalls.push_back(timeline->stall);
    }
    const e2e::AudioProbe probe = e2e::probeAudio(run.lastUpload());
    if (!probe.isValidM4A()) {
        std::fprintf(stderr, "bench_dictation: the upload is no valid M4A: %s\n", qPrintable(probe.problem));
        return 1;
    }
    const e2e::SpeechMatch speechMatch =
        e2e::matchSpeech(e2e::decodeAudioFile(speech), e2e::decodeAudio(run.lastUpload()));
    if (!speechMatch.carriesSpeech()) {
        std::fprintf(stderr, "bench_dictation: the upload does not carry the speech: %s\n",
                     qPrintable(speechMatch.describe()));
        return 1;
    }

    const auto medianOf = [&](double Timeline::*field) {
        std::vector<double> values;
        for (const Timeline& t : timelines)
            values.push_back(t.*field);
        return median(values);
    };
    std::vector<double> totals;
    for (const Timeline& t : timelines)
        totals.push_back(t.text);
    std::fprintf(stderr,
                 "bench_dictation: after the release (medians of %zu, recordings of %.1f s): recorder stopped "
                 "%.1f ms, upload at the service %.1f ms, text back %.1f ms, text in the field %.1f ms "
                 "(min %.1f, max %.1f)\n",
                 timelines.size(), probe.seconds, medianOf(&Timeline::transcribing), medianOf(&Timeline::uploaded),
                 medianOf(&Timeline::idle), medianOf(&Timeline::text), *std::min_element(totals.begin(), totals.end()),
                 *std::max_element(totals.begin(), totals.end()));
    const double plainStall = medianOf(&Timeline::stall);
    const double heldStall = median(heldStalls);
    std::fprintf(stderr,
                 "bench_dictation: longest GUI-thread stall after the release (medians): %.1f ms, %.1f ms with "
                 "Shift held (max %.1f)\n",
                 plainStall, heldStall, *std::max_element(heldStalls.begin(), heldStalls.end()));
    dprintf(figures, "figure release_to_text_ms %.1f ms\n", medianOf(&Timeline::text));
    dprintf(figures, "figure gui_stall_ms_after_release %.1f ms\n", std::max(plainStall, heldStall));
    ::close(figures);
    return 0;
}
