// SPDX-License-Identifier: MIT
// Live dictations as the user feels them, run inside scripts/test-env.sh, with the stand-in of
// the Realtime transcription service behind a relay that adds 50 ms each way (100 ms round trip)
// and answers a commit with the completed transcript 150 ms later:
//   figure release_to_text_ms_live_rtt100_{10s,60s,300s}  from the release of Control+Space to
//                                 the text in the field of another process, for dictations of
//                                 that length (the paste pause included); medians
//   figure live_first_word_ms     from the press of Control+Space to the first words in the pill
//   figure streaming_cpu_percent  CPU time of this process (the stand-in's own thread left out)
//                                 while recording live, minus that of a plain recording of the
//                                 same length, in % of one core; streamed directly, without the
//                                 relay, whose threads run in this process too
// The application object runs in this process; keys are posted through XTest and the paste
// target stamps each change of its field with CLOCK_MONOTONIC, which every process shares.
//   bench_streaming [--quick]   (--quick: 10 s dictations only, and a shorter CPU comparison)
#include "BenchSupport.h"
#include "DesktopDriver.h"
#include "FakeRealtimeService.h"
#include "FakeTranscriptionService.h"
#include "NetTools.h"
#include "SpeechAudio.h"
#include "SyntheticKeys.h"
#include "app/AppDelegate.h"
#include "core/APIKeyStore.h"
#include "core/DebugLog.h"
#include "fakes/StoredPreferences.h"
#include "platform/secrets/keychain/KeychainSecretStore.h"
#include "ui/pill/PillView.h"
#include "ui/pill/PillWindow.h"

#include <QApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace {

using namespace dictra;
using e2e::monotonicNs;
using e2e::waitUntil;

const QString kText = QStringLiteral("Send it today, live.");

bool insideTestSession()
{
    return !qEnvironmentVariableIsEmpty("DICTRA_ENV_ROOT") && !qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME") &&
           !qEnvironmentVariableIsEmpty("XDG_DATA_HOME") && !qEnvironmentVariableIsEmpty("DICTRADESK_DEBUG_LOG");
}

bool fail(const QString& why)
{
    std::fprintf(stderr, "bench_streaming: %s\n", qPrintable(why));
    return false;
}

struct Dictation {
    double firstWordMs = 0; // from the press
    double textMs = 0;      // from the release
    double cpuSeconds = 0;  // from the press to the release, the stand-in's thread left out
    double seconds = 0;     // from the press to the release
};

class StreamingRun {
public:
    bool setUp(const QString& speech)
    {
        m_speech = speech;
        m_key = "sk-bench-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        KeychainSecretStore secrets;
        if (!APIKeyStore(secrets).save(QString::fromLatin1(m_key)))
            return fail(QStringLiteral("could not store the key in the session's keyring"));
        m_files = std::make_unique<e2e::FakeTranscriptionService>(m_key);
        m_files->setValidateAudio(false);
        m_files->answerText("from the file");
        m_live = std::make_unique<e2e::FakeRealtimeService>(m_key);
        m_live->setTranscript(kText);
        m_live->setCompletedDelayMs(150);
        const QByteArray files = m_files->baseUrl();
        m_live->setHttpUpstream(quint16(files.mid(files.lastIndexOf(':') + 1).toUInt()));
        m_relay = std::make_unique<test::DelayRelay>(m_live->port(), std::chrono::milliseconds(50));
        if (!m_target.start(QStringLiteral(DICTRA_PASTE_TARGET), QStringLiteral("DictraStreamTarget"), true))
            return fail(QStringLiteral("the paste target did not start"));
        if (!m_keys.isAvailable())
            return fail(QStringLiteral("no XTest on this display"));
        useRelay(true);
        m_app = std::make_unique<AppDelegate>(QStringList{});
        m_app->start();
        if (!waitUntil([] { return debugLog().contains(QStringLiteral("Microphone permission: true")); }, 5000))
            return fail(QStringLiteral("the microphone is not available"));
        m_pill = m_app->pillWindow()->hostedView();
        return true;
    }

    void useRelay(bool relay)
    {
        qputenv("DICTRADESK_API_BASE_URL",
                relay ? "http://127.0.0.1:" + QByteArray::number(m_relay->port()) : m_live->baseUrl());
    }

    // One dictation held for `seconds`, live or not; nothing when it did not deliver.
    std::optional<Dictation> dictate(double seconds, bool live)
    {
        prefs::writeFlag(QString::fromLatin1(prefs::kLiveTranscription), live);
        if (!m_target.clear() || !m_target.focus())
            return miss(QStringLiteral("the paste target lost its focus"));
        m_target.takeChanges();
        const auto state = [this] { return m_app->stateManager().state().kind(); };
        const std::size_t uploadsBefore = m_files->uploads().size();
        const int completedBefore = m_live->completedSent();

        qint64 firstWordNs = 0;
        QTimer watch;
        watch.setTimerType(Qt::PreciseTimer);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!firstWordNs && !m_pill->liveText().isEmpty())
                firstWordNs = monotonicNs();
        });
        watch.start(2);

        const double cpuStart = bench::processCpuSeconds() - m_live->threadCpuSeconds();
        const qint64 pressNs = monotonicNs();
        m_keys.pressControlSpace();
        if (!waitUntil([&] { return state() == AppState::Kind::recording; }, 3000))
            return miss(QStringLiteral("no recording after the press"));
        e2e::playIntoMicrophone(m_speech);
        const qint64 releaseAt = pressNs + qint64(seconds * 1e9);
        waitUntil([&] { return monotonicNs() >= releaseAt; }, int(seconds * 1000) + 1000);
        const double cpuEnd = bench::processCpuSeconds() - m_live->threadCpuSeconds();
        const qint64 releaseNs = monotonicNs();
        m_keys.releaseControlSpace();
        watch.stop();

        const QString expected = live ? kText : QStringLiteral("from the file");
        qint64 textNs = 0;
        waitUntil(
            [&] {
                for (const auto& change : m_target.takeChanges()) {
                    if (change.text == expected)
                        textNs = change.monotonicNs;
                }
                return textNs != 0;
            },
            15000);
        if (textNs == 0)
            return miss(QStringLiteral("the text never reached the field: ") +
                        m_app->stateManager().state().traceName());
        waitUntil([&] { return state() == AppState::Kind::idle; }, 5000);
        if (live && (m_files->uploads().size() != uploadsBefore || m_live->completedSent() != completedBefore + 1))
            return miss(QStringLiteral("the live dictation fell back to the file"));
        if (live && !m_live->refusals().isEmpty())
            return miss(QStringLiteral("the service refused: ") + m_live->refusals().join(u';'));
        Dictation d;
        d.firstWordMs = firstWordNs ? double(firstWordNs - pressNs) / 1e6 : -1;
        d.textMs = double(textNs - releaseNs) / 1e6;
        d.cpuSeconds = cpuEnd - cpuStart;
        d.seconds = double(releaseNs - pressNs) / 1e9;
        return d;
    }

    void clearServiceLog() { m_live->clear(); }

private:
    static QString debugLog()
    {
        QFile log(debugLogPath());
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }
    static std::nullopt_t miss(const QString& why)
    {
        fail(why);
        return std::nullopt;
    }

    QString m_speech;
    QByteArray m_key;
    std::unique_ptr<e2e::FakeTranscriptionService> m_files;
    std::unique_ptr<e2e::FakeRealtimeService> m_live;
    std::unique_ptr<test::DelayRelay> m_relay;
    e2e::PasteTargetProcess m_target;
    bench::SyntheticKeys m_keys;
    std::unique_ptr<AppDelegate> m_app;
    PillView* m_pill = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    if (!insideTestSession()) {
        std::fputs("bench_streaming runs inside scripts/test-env.sh (it records, pastes and stores a key).\n", stderr);
        return 2;
    }
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    QApplication app(argc, argv);
    QTemporaryDir scratch;
    const QString speech = scratch.filePath(QStringLiteral("speech.wav"));
    if (!e2e::synthesizeSpeech(QStringLiteral("Send it today."), speech))
        return fail(QStringLiteral("espeak-ng could not write the speech")), 1;

    // The application's trace lines go to standard output; keep it for the figures alone.
    std::fflush(stdout);
    const int figures = ::dup(STDOUT_FILENO);
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, STDOUT_FILENO);
    ::close(devNull);

    StreamingRun run;
    if (!run.setUp(speech))
        return 1;
    // A first one warms up the codec module, the network stack and the clipboard.
    if (!run.dictate(2, true))
        return 1;

    struct Length {
        const char* name;
        double seconds;
        int times;
    };
    std::vector<Length> lengths{{"10s", 10, quick ? 2 : 5}};
    if (!quick) {
        lengths.push_back({"60s", 60, 3});
        lengths.push_back({"300s", 300, 1});
    }
    std::vector<double> firstWords;
    for (const Length& length : lengths) {
        std::vector<double> texts;
        for (int i = 0; i < length.times; ++i) {
            const std::optional<Dictation> d = run.dictate(length.seconds, true);
            if (!d)
                return 1;
            texts.push_back(d->textMs);
            if (d->firstWordMs >= 0)
                firstWords.push_back(d->firstWordMs);
        }
        const std::optional<double> text = bench::median(texts);
        if (!text)
            return fail(QStringLiteral("no dictation of %1 came back").arg(QLatin1String(length.name))), 1;
        dprintf(figures, "figure release_to_text_ms_live_rtt100_%s %.1f ms\n", length.name, *text);
    }
    if (firstWords.empty())
        return fail(QStringLiteral("no words ever reached the pill")), 1;
    dprintf(figures, "figure live_first_word_ms %.1f ms\n", *bench::median(firstWords));

    // The cost of streaming: live against plain recordings of the same length, no relay.
    run.useRelay(false);
    const double cpuSeconds = quick ? 5 : 20;
    std::vector<double> extra;
    for (int i = 0; i < (quick ? 1 : 3); ++i) {
        const std::optional<Dictation> plain = run.dictate(cpuSeconds, false);
        const std::optional<Dictation> live = run.dictate(cpuSeconds, true);
        if (!plain || !live)
            return 1;
        extra.push_back((live->cpuSeconds / live->seconds - plain->cpuSeconds / plain->seconds) * 100);
    }
    const std::optional<double> cpu = bench::median(extra);
    if (!cpu)
        return fail(QStringLiteral("no recording to compare")), 1;
    dprintf(figures, "figure streaming_cpu_percent %.2f %%\n", *cpu);
    ::close(figures);
    return 0;
}
