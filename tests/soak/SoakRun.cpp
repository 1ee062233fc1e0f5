// SPDX-License-Identifier: MIT
#include "SoakRun.h"

#include "ChosenSpeech.h"
#include "app/Adapters.h"
#include "core/AppState.h"
#include "core/controller/DictationController.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <random>

namespace dictra::soak {
namespace {

class CountingOutput final : public TextOutputPort {
public:
    OutputResult insertText(const QString&) override
    {
        ++count;
        return {};
    }
    int count = 0;
};

class CountingHistory final : public HistoryPort {
public:
    void addEntry(const QString&, std::optional<double>, const QString&, const QString&) override { ++count; }
    int count = 0;
};

class StoredKey final : public ApiKeyPort {
public:
    bool hasKey() const override { return true; }
};

// How often each answer comes: normal answers a third of the time, each fault about a fifteenth.
// A refused connection is no answer: the soak arranges it before the request (kRefusalChance).
constexpr double kRefusalChance = 2.0 / 30.0;
Fault pickFault(std::mt19937& rng)
{
    static const std::array<int, kFaultCount> weights = {10, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0, 0};
    std::discrete_distribution<int> pick(weights.begin(), weights.end());
    return Fault(pick(rng));
}

// Whether the outcome of a transcription is the one its server answer calls for.
bool outcomeFits(Fault fault, const AppState& state)
{
    using K = RecordingError::Kind;
    const std::optional<RecordingError>& e = state.recordingError();
    switch (fault) {
    case Fault::ok:
    case Fault::trickle:
        return state.kind() == AppState::Kind::idle;
    case Fault::unauthorized:
        return e && e->kind() == K::invalidAPIKey;
    case Fault::serverError:
        // The JSON error document's message is shown, not the document.
        return e && e->kind() == K::transcriptionFailed && e->message().contains(QLatin1String("(500)")) &&
               e->message().contains(QLatin1String("The server had an error while processing your request."));
    case Fault::rateLimited:
        return e && e->kind() == K::transcriptionFailed && e->message().contains(QLatin1String("(429)"));
    case Fault::resetMidUpload:
        return e && e->kind() == K::transcriptionFailed;
    case Fault::refused:
        // Told as what it is, and kept for Retry.
        return e && e->kind() == K::transcriptionFailed && e->isRetryable() &&
               e->message().contains(QLatin1String("refused"), Qt::CaseInsensitive);
    case Fault::lateAnswer:
        return e && e->kind() == K::transcriptionTimeout;
    case Fault::notUtf8:
        return e && e->kind() == K::transcriptionFailed &&
               e->message() == QLatin1String("Invalid response from server");
    case Fault::empty:
    case Fault::blank:
        return e && e->kind() == K::emptyTranscription;
    case Fault::hold:
        return false;
    }
    return false;
}

// Files in the folder other than the dictation that the state refers to (its WAV file and twin).
QStringList strayFiles(const QString& dir, const std::optional<QString>& referenced)
{
    QStringList allowed;
    if (referenced) {
        allowed << QFileInfo(*referenced).fileName()
                << QFileInfo(DictationController::compressedTwin(*referenced)).fileName();
    }
    QStringList stray;
    for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
        if (!allowed.contains(name))
            stray << name;
    return stray;
}

} // namespace

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

SoakReport runSoak(const SoakOptions& options)
{
    SoakReport report;
    QElapsedTimer clock;
    clock.start();

    std::array<std::atomic<int>, kFaultCount> served{};
    std::mutex servedMutex;
    QList<Fault> servedInOrder;
    std::mt19937 serverRng(options.seed ^ 0x5eedf00du);
    std::vector<Fault> firstFaults;
    if (options.everyFaultFirst) {
        for (int f = 0; f < kFaultCount; ++f)
            if (Fault(f) != Fault::hold && Fault(f) != Fault::refused)
                firstFaults.push_back(Fault(f));
        std::shuffle(firstFaults.begin(), firstFaults.end(), serverRng);
    }
    // The first refused connection comes among the first dictations too, the others at random.
    std::mt19937 refusalRng(options.seed ^ 0x0ff1ceu);
    std::bernoulli_distribution refuse(kRefusalChance);
    const int firstRefusal =
        options.everyFaultFirst
            ? std::uniform_int_distribution<int>(
                  0, std::max(0, std::min(int(firstFaults.size()), options.dictations - 1)))(refusalRng)
            : -1;
    FaultServer server(
        [&](int index) {
            const Fault fault = size_t(index) < firstFaults.size() ? firstFaults[size_t(index)] : pickFault(serverRng);
            ++served[size_t(fault)];
            std::lock_guard lock(servedMutex);
            servedInOrder << fault;
            return fault;
        },
        options.timings);
    if (!server.listening()) {
        report.problems << QStringLiteral("the local server could not listen");
        return report;
    }
    qputenv("DICTRADESK_API_BASE_URL", server.baseUrl().toUtf8());
    server.setIdleCloses(options.idleCloseChance, std::chrono::milliseconds(options.maxIdleMs), options.seed ^ 0x1d1eu);

    AppStateManager state;
    AudioRecorder recorder;
    TranscriptionManager manager([] { return std::optional<QString>(QStringLiteral("sk-soak-0123456789")); });
    manager.setTimeouts(options.deadlineSeconds, options.deadlineSeconds, 0.0);
    RecorderAdapter realRecorderPort(recorder);
    ChosenSpeech recorderPort(realRecorderPort); // every recording counts as speech
    const Settings settings;
    TranscriberAdapter transcriberPort(manager, settings);
    CountingOutput output;
    CountingHistory history;
    StoredKey keys;
    DictationController controller(state, {recorderPort, transcriberPort, output, history, keys});
    int settled = 0;
    QObject::connect(&controller, &DictationController::transcriptionSettled, [&settled] { ++settled; });
    const QString dir = recorder.recordingsDirectory();

    std::mt19937 rng(options.seed);
    std::uniform_int_distribution<int> recordMs(options.minRecordMs, options.maxRecordMs);
    std::bernoulli_distribution retry(options.retryChance);
    const int settleLimitMs = int(options.deadlineSeconds * 1000) + 10000;
    const int warmUp = std::min(options.warmUp, std::max(0, options.dictations - 1));

    const auto problem = [&](int i, const QString& what) {
        report.problems << QStringLiteral("dictation %1: %2").arg(i).arg(what);
        if (options.verbose)
            std::fprintf(stderr, "soak: dictation %d: %s\n", i, qPrintable(what));
    };

    for (int i = 0; i < options.dictations; ++i) {
        if (i == warmUp) {
            report.fdStart = openDescriptors();
            report.rssStartMb = residentMb();
        }
        ++report.dictations;
        // Decided before the recording starts: its start already opens the connection.
        bool refused = i == firstRefusal || refuse(refusalRng);
        // The idle closes that may explain a failed upload: those from here on.
        int idleClosesBefore = server.idleCloses();
        if (!server.setRefusing(refused)) {
            problem(i, QStringLiteral("the local server could not take its port again"));
            break;
        }
        controller.startRecording();
        // The recorder answers once the audio server has opened the microphone.
        (void)QTest::qWaitFor([&] { return state.state().kind() != AppState::Kind::idle; }, 5000);
        if (state.state().kind() != AppState::Kind::recording) {
            problem(i, QStringLiteral("did not start: ") + state.state().traceName());
            controller.discardRecording();
            continue;
        }
        QTest::qWait(recordMs(rng));
        // Counted before the upload can begin: it runs on other threads as soon as it is asked for.
        qsizetype requestsBefore = server.requestCount();
        controller.stopRecording();

        for (int attempt = 1;; ++attempt) {
            if (state.state().kind() != AppState::Kind::transcribing) {
                problem(i, QStringLiteral("not transcribing after stop or retry: ") + state.state().traceName());
                controller.discardRecording();
                break;
            }
            const int before = settled;
            const int outputsBefore = output.count;
            const int entriesBefore = history.count;
            if (!QTest::qWaitFor([&] { return settled > before; }, settleLimitMs)) {
                problem(i, QStringLiteral("no outcome within %1 ms").arg(settleLimitMs));
                report.seconds = double(clock.elapsed()) / 1000.0;
                return report; // the controller is stuck: nothing further would mean anything
            }
            const AppState outcome = state.state();
            // Every transcription is one upload: the client never sends the audio again by itself
            // (a reset mid-upload fails the transcription; the soak's retry is a new transcription).
            QList<Fault> answers;
            {
                std::lock_guard lock(servedMutex);
                answers = servedInOrder.mid(requestsBefore);
            }
            if (refused) {
                ++served[size_t(Fault::refused)];
                if (!answers.isEmpty())
                    problem(i, QStringLiteral("a refused connection still reached the server"));
                else if (!outcomeFits(Fault::refused, outcome))
                    problem(i, QStringLiteral("a refused connection ended in ") + outcome.traceName());
            } else if (answers.isEmpty() && outcomeFits(Fault::resetMidUpload, outcome) &&
                       server.idleCloses() > idleClosesBefore) {
                // The upload went out on a connection opened earlier that the server closed
                // without a request just then (idle too long, or closed while it refused): the
                // server saw nothing, and the client, whose bytes had left already, failed the
                // transcription without sending the audio again, as for a reset. Accepted only
                // with such a close to explain it.
                ++report.closedUnused;
            } else if (answers.isEmpty() && !outcome.isError()) {
                problem(i, QStringLiteral("a success without any request at the server"));
            } else if (answers.isEmpty()) {
                problem(i, QStringLiteral("failed with no request at the server and no idle close to explain it: ") +
                               outcome.traceName());
            } else if (answers.size() != 1) {
                QStringList names;
                for (Fault f : answers)
                    names << QLatin1String(faultName(f));
                problem(i, QStringLiteral("the audio was uploaded %1 times for one transcription: [%2]")
                               .arg(answers.size())
                               .arg(names.join(u' ')));
                report.resends += std::max<int>(0, int(answers.size()) - 1);
            } else if (!outcomeFits(answers.last(), outcome)) {
                problem(i, QStringLiteral("answer %1 ended in %2")
                               .arg(QLatin1String(faultName(answers.last())), outcome.traceName()));
            }

            if (outcome.kind() == AppState::Kind::idle) {
                ++report.successes;
                if (output.count != outputsBefore + 1 || history.count != entriesBefore + 1)
                    problem(i, QStringLiteral("a success gave %1 outputs and %2 history entries")
                                   .arg(output.count - outputsBefore)
                                   .arg(history.count - entriesBefore));
                if (!state.lastTranscription() || !state.lastTranscription()->startsWith(QLatin1String("dictation ")))
                    problem(i, QStringLiteral("the text was not kept as the last transcription"));
                break;
            }
            if (!outcome.isError()) {
                problem(i, QStringLiteral("settled in ") + outcome.traceName());
                break;
            }
            if (!state.currentRecordingPath())
                problem(i, QStringLiteral("an error without the recording: ") + outcome.traceName());
            const QStringList strayInError = strayFiles(dir, state.currentRecordingPath());
            if (!strayInError.isEmpty())
                problem(i, QStringLiteral("in an error, files nothing refers to: ") + strayInError.join(u' '));
            const QString referenced = state.currentRecordingPath().value_or(QString());
            if (!QFileInfo::exists(referenced) && !QFileInfo::exists(DictationController::compressedTwin(referenced)))
                problem(i, QStringLiteral("in an error, the recording's audio is gone"));

            if (outcome.recordingError()->isRetryable() && attempt < options.maxAttempts && retry(rng)) {
                ++report.retries;
                refused = refuse(refusalRng);
                idleClosesBefore = server.idleCloses();
                if (!server.setRefusing(refused)) {
                    problem(i, QStringLiteral("the local server could not take its port again"));
                    controller.discardRecording();
                    break;
                }
                requestsBefore = server.requestCount();
                controller.retryTranscription();
                continue;
            }
            ++report.discards;
            controller.discardRecording();
            if (state.state().kind() != AppState::Kind::idle)
                problem(i, QStringLiteral("discard left ") + state.state().traceName());
            break;
        }
        const QStringList stray = strayFiles(dir, std::nullopt);
        if (!stray.isEmpty()) {
            problem(i, QStringLiteral("files left behind: ") + stray.join(u' '));
            for (const QString& name : stray)
                QFile::remove(dir + QLatin1Char('/') + name);
        }
        if (options.verbose && (i + 1) % 100 == 0)
            std::fprintf(stderr, "soak: %d dictations, %.0f s\n", i + 1, double(clock.elapsed()) / 1000.0);
    }
    // Connections still idle at the end (the last dictations' early ones, or ones the client let
    // go when the server had closed another) are closed by the server, as it would after its
    // idle limit; the client closes its side when it sees that. A descriptor left after that is
    // a leak.
    server.setRefusing(true);
    server.setRefusing(false); // listening again, as at the start
    (void)QTest::qWaitFor([&] { return openDescriptors() - report.fdStart <= 0; }, 3000);
    report.fdEnd = openDescriptors();
    report.rssEndMb = residentMb();
    report.outputs = output.count;
    report.historyEntries = history.count;
    for (int f = 0; f < kFaultCount; ++f)
        report.faults[size_t(f)] = served[size_t(f)].load();
    report.seconds = double(clock.elapsed()) / 1000.0;
    report.idleCloses = server.idleCloses();
    return report;
}

} // namespace dictra::soak
