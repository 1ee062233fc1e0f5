// SPDX-License-Identifier: MIT
#include "AudioRecorder.h"

#include "CaptureEngine.h"
#include "CodecModule.h"
#include "RecordingWriter.h"
#include "RecordingsFolder.h"
#include "core/DebugLog.h"

#include <QAudioDevice>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <future>
#include <sys/stat.h>

namespace dictra {

Q_LOGGING_CATEGORY(lcRecorder, "dictra.audio.recorder")

namespace {

// Runs `fn` on the thread of `context` and waits for its result, at most `timeoutMs`; only for
// the destructor, when the process ends. Nothing when the time ran out; `fn` may still run later
// and must own what it uses.
template <typename Fn> auto runOn(QObject* context, Fn fn, int timeoutMs) -> std::optional<decltype(fn())>
{
    using Result = decltype(fn());
    auto promise = std::make_shared<std::promise<Result>>();
    std::future<Result> future = promise->get_future();
    QMetaObject::invokeMethod(
        context, [promise, fn = std::move(fn)]() mutable { promise->set_value(fn()); }, Qt::QueuedConnection);
    if (future.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

struct FileStamp {
    qint64 size = 0;
    qint64 modifiedNs = 0;
};

std::optional<FileStamp> stampOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileStamp{static_cast<qint64>(st.st_size),
                     static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

// A file's size in bytes; 0 when it cannot be read.
qint64 getFileSize(const QString& path)
{
    const auto stamp = stampOf(path);
    return stamp ? stamp->size : 0;
}

} // namespace

AudioRecorder::AudioRecorder()
    : m_mailbox(std::make_shared<Mailbox>()), m_startTimer(new QTimer(this)), m_stopTimer(new QTimer(this)),
      m_codec(std::make_shared<CodecModule>())
{
    m_mailbox->recorder = this;
    m_startTimer->setSingleShot(true);
    m_startTimer->setInterval(kStartTimeoutMs);
    connect(m_startTimer, &QTimer::timeout, this, &AudioRecorder::startTimedOut);
    m_stopTimer->setSingleShot(true);
    m_stopTimer->setInterval(kStopTimeoutMs);
    connect(m_stopTimer, &QTimer::timeout, this, &AudioRecorder::stopTimedOut);
    // The audio system's connection is made here, on the owner's thread (which runs an event loop),
    // and not on whichever thread would happen to ask first.
    (void)QMediaDevices::audioInputs();
}

void AudioRecorder::setCodecModulePaths(const QStringList& paths)
{
    m_codec = std::make_shared<CodecModule>(paths);
}

AudioRecorder::~AudioRecorder()
{
    {
        std::lock_guard lock(m_mailbox->mutex);
        m_mailbox->recorder = nullptr; // answers still on their way go nowhere
    }
    if (m_phase == Phase::recording) {
        // Ending with the process: keep what was recorded.
        shutDownCaptureNow();
        QFile::remove(twinPathFor(*m_currentRecordingURL));
    } else if (m_phase == Phase::starting) {
        m_pendingStart.abandoned->store(true); // the capture thread stops and deletes the engine
    }
    if (m_captureThread) {
        m_captureThread->quit();
        if (m_captureThread->wait(kStopTimeoutMs)) {
            delete m_captureContext;
            delete m_captureThread;
        }
    }
}

bool AudioRecorder::microphoneAuthorized()
{
    return !QMediaDevices::audioInputs().isEmpty();
}

QFuture<bool> AudioRecorder::requestPermission()
{
    return QtConcurrent::run([] { return microphoneAuthorized(); });
}

QString AudioRecorder::recordingsDirectory() const
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {};
    return base + QStringLiteral("/DictraDesk/recordings");
}

QString AudioRecorder::twinPathFor(const QString& wavPath)
{
    const QFileInfo info(wavPath);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".m4a.part");
}

qint64 AudioRecorder::capturedFrames() const
{
    return m_audioFile ? m_audioFile->framesWritten() : 0;
}

Expected<QString, AudioRecorder::Failure> AudioRecorder::createRecordingURL()
{
    const auto folder = recordingsfolder::prepare(recordingsDirectory());
    if (!folder)
        return unexpected(Failure::platform(folder.error().description));
    const QString& dir = folder.value();
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('_') +
                         QString::number(QDateTime::currentSecsSinceEpoch()) + QStringLiteral(".wav");
    return dir + QLatin1Char('/') + name;
}

void AudioRecorder::removeOrphanedTwins(const QString& dir)
{
    const QStringList parts = QDir(dir).entryList({QStringLiteral("*.m4a.part")}, QDir::Files);
    std::lock_guard lock(m_twinsMutex);
    for (const QString& part : parts) {
        if (!recordingsfolder::isRecorderFileName(part))
            continue; // not ours
        const QString wav =
            dir + QLatin1Char('/') + part.chopped(int(sizeof(".m4a.part")) - 1) + QStringLiteral(".wav");
        if (!QFileInfo::exists(wav)) {
            QFile::remove(dir + QLatin1Char('/') + part);
            m_twins.remove(wav);
        }
    }
}

void AudioRecorder::runOnCaptureThread(std::function<void()> fn)
{
    ensureCaptureThread();
    QMetaObject::invokeMethod(m_captureContext, std::move(fn), Qt::QueuedConnection);
}

void AudioRecorder::ensureCaptureThread()
{
    if (m_captureThread)
        return;
    m_captureThread = new QThread;
    m_captureThread->setObjectName(QStringLiteral("dictra-capture"));
    m_captureContext = new QObject;
    m_captureContext->moveToThread(m_captureThread);
    m_captureThread->start(QThread::TimeCriticalPriority);
}

void AudioRecorder::abandonCaptureThread()
{
    // The audio server holds the thread without answering. It is lost to it (it still stops
    // and deletes what it holds if it ever returns); the next recording gets a new one.
    m_captureThread = nullptr;
    m_captureContext = nullptr;
}

void AudioRecorder::startRecording()
{
    const auto fail = [this](const Failure& failure) { emit startFailed(failure); };
    if (m_phase != Phase::idle)
        return fail(RecorderError::recordingInProgress());
    if (!microphoneAuthorized())
        return fail(RecorderError::permissionDenied());
    auto url = createRecordingURL();
    if (!url)
        return fail(url.error());
    const QString wavPath = url.value();
    removeOrphanedTwins(QFileInfo(wavPath).path());

    const QAudioDevice device = m_monitor.deviceForRecording();
    if (device.isNull())
        return fail(RecorderError::permissionDenied());
    QAudioFormat target;
    target.setSampleRate(int(m_sampleRate));
    target.setChannelCount(int(m_channels));
    target.setSampleFormat(QAudioFormat::Int16);
    const QAudioFormat captureQt = m_formatOverride                   ? audioFormatOf(*m_formatOverride)
                                   : device.isFormatSupported(target) ? target
                                                                      : device.preferredFormat();
    const std::optional<CaptureFormat> capture = captureFormatOf(captureQt);
    if (!capture)
        return fail(RecorderError::engineSetupFailed());

    const QString twinPath = twinPathFor(wavPath);
    Expected<std::unique_ptr<RecordingWriter>, Failure> created =
        RecordingWriter::create(wavPath, twinPath, *capture, m_codec);
    if (!created) {
        const QString& error = created.error().description;
        qCWarning(lcRecorder) << "Cannot create" << wavPath << ":" << error;
        return fail(RecorderError::fileCreationFailed(error));
    }
    std::shared_ptr<RecordingWriter> writer = std::move(created).value();

    ensureCaptureThread();
    auto* engine = new CaptureEngine(device, captureQt, writer);
    m_monitor.attach(*engine);
    engine->moveToThread(m_captureThread);
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    const quint64 id = ++m_requests;
    m_pendingStart = PendingStart{id, wavPath, engine, writer, abandoned};
    m_cancelWhenStarted = false;
    m_phase = Phase::starting;
    m_startTimer->start();
    QMetaObject::invokeMethod(
        m_captureContext,
        [engine, abandoned, mailbox = m_mailbox, id] {
            QString reason = engine->start();
            CaptureEngine* running = engine;
            if (!reason.isEmpty() || abandoned->load()) {
                engine->stop();
                delete engine;
                running = nullptr;
            }
            std::lock_guard lock(mailbox->mutex);
            if (AudioRecorder* recorder = mailbox->recorder) {
                QMetaObject::invokeMethod(
                    recorder, [recorder, id, reason, running] { recorder->startAnswered(id, reason, running); },
                    Qt::QueuedConnection);
            }
        },
        Qt::QueuedConnection);
}

void AudioRecorder::startTimedOut()
{
    if (m_phase != Phase::starting)
        return;
    PendingStart start = std::exchange(m_pendingStart, {});
    start.abandoned->store(true);
    abandonCaptureThread();
    start.writer.reset();
    QFile::remove(start.wavPath);
    QFile::remove(twinPathFor(start.wavPath));
    m_phase = Phase::idle;
    if (!std::exchange(m_cancelWhenStarted, false))
        emit startFailed(Failure::platform(QStringLiteral("The audio server did not open the microphone in time")));
}

// Stops and deletes an engine that runs, on its own thread.
void AudioRecorder::discardEngine(CaptureEngine* engine)
{
    QMetaObject::invokeMethod(
        engine,
        [engine] {
            engine->stop();
            delete engine;
        },
        Qt::QueuedConnection);
}

void AudioRecorder::startAnswered(quint64 id, const QString& reason, CaptureEngine* running)
{
    if (m_phase != Phase::starting || id != m_pendingStart.id) {
        // Too late: the start already failed by its time limit.
        if (running)
            discardEngine(running);
        return;
    }
    m_startTimer->stop();
    PendingStart start = std::exchange(m_pendingStart, {});
    const bool cancelled = std::exchange(m_cancelWhenStarted, false);
    if (!reason.isEmpty() || cancelled) {
        if (running)
            discardEngine(running); // cancelled while it started
        m_phase = Phase::idle;
        start.writer.reset();
        QFile::remove(start.wavPath);
        QFile::remove(twinPathFor(start.wavPath));
        if (!cancelled)
            emit startFailed(Failure::platform(reason));
        return;
    }
    {
        std::lock_guard lock(m_twinsMutex);
        m_recordingWav = start.wavPath;
    }
    m_audioEngine = start.engine;
    m_audioFile = std::move(start.writer);
    m_currentRecordingURL = start.wavPath;
    m_phase = Phase::recording;
    emit started(start.wavPath);
}

void AudioRecorder::shutDownCapture(std::function<void(const CaptureOutcome&)> done)
{
    CaptureEngine* engine = std::exchange(m_audioEngine, nullptr);
    const quint64 id = ++m_requests;
    m_pendingStop = id;
    m_stopDone = std::move(done);
    m_phase = Phase::stopping;
    m_stopTimer->start();
    QMetaObject::invokeMethod(
        m_captureContext,
        [engine, writer = m_audioFile, mailbox = m_mailbox, id] {
            CaptureOutcome o;
            const Expected<RecordingWriter::Result, RecorderFailure> r = engine->stop();
            if (r) {
                o.frames = r.value().frames;
                o.twinComplete = r.value().twinComplete;
            } else {
                o.failure = r.error().description;
                o.frames = writer->framesWritten(); // what made it into the file is kept
            }
            delete engine;
            std::lock_guard lock(mailbox->mutex);
            if (AudioRecorder* recorder = mailbox->recorder) {
                QMetaObject::invokeMethod(
                    recorder, [recorder, id, o] { recorder->stopAnswered(id, o); }, Qt::QueuedConnection);
            }
        },
        Qt::QueuedConnection);
}

void AudioRecorder::stopTimedOut()
{
    if (m_phase != Phase::stopping)
        return;
    CaptureOutcome outcome;
    outcome.failure = QStringLiteral("The audio capture did not stop in time");
    outcome.frames = m_audioFile ? m_audioFile->framesWritten() : 0; // keep whatever made it into the file
    abandonCaptureThread();
    stopAnswered(m_pendingStop, outcome);
}

void AudioRecorder::stopAnswered(quint64 id, const CaptureOutcome& outcome)
{
    if (m_phase != Phase::stopping || id != m_pendingStop)
        return; // too late: the stop already failed by its time limit
    m_stopTimer->stop();
    m_pendingStop = 0;
    m_audioFile.reset();
    m_phase = Phase::idle;
    {
        std::lock_guard lock(m_twinsMutex);
        m_recordingWav.clear();
    }
    std::function<void(const CaptureOutcome&)> done = std::exchange(m_stopDone, {});
    if (done)
        done(outcome);
}

AudioRecorder::CaptureOutcome AudioRecorder::shutDownCaptureNow()
{
    CaptureEngine* engine = std::exchange(m_audioEngine, nullptr);
    const auto stopped = runOn(
        m_captureContext,
        [engine, writer = m_audioFile] {
            CaptureOutcome o;
            const Expected<RecordingWriter::Result, RecorderFailure> r = engine->stop();
            if (r)
                o.frames = r.value().frames;
            else
                o.frames = writer->framesWritten();
            delete engine;
            return o;
        },
        kStopTimeoutMs);
    if (!stopped)
        abandonCaptureThread();
    m_audioFile.reset();
    m_phase = Phase::idle;
    return stopped.value_or(CaptureOutcome{});
}

void AudioRecorder::stopRecording()
{
    if (m_phase != Phase::recording || !m_currentRecordingURL) {
        emit stopFailed(RecorderError::notRecording());
        return;
    }
    const QString wavPath = *std::exchange(m_currentRecordingURL, std::nullopt);
    shutDownCapture([this, wavPath](const CaptureOutcome& outcome) { finishStop(wavPath, outcome); });
}

void AudioRecorder::finishStop(const QString& wavPath, const CaptureOutcome& result)
{
    const QString twinPath = twinPathFor(wavPath);
    if (!result.failure.isEmpty()) {
        // An empty recording is of no use to anyone; one with audio in it is kept.
        QFile::remove(twinPath);
        if (result.frames == 0)
            QFile::remove(wavPath);
        emit stopFailed(Failure::platform(result.failure));
        return;
    }
    const auto wavStamp = stampOf(wavPath);
    const auto twinStamp = stampOf(twinPath);
    if (result.twinComplete && wavStamp && twinStamp) {
        std::lock_guard lock(m_twinsMutex);
        m_twins.insert(wavPath, Twin{wavStamp->size, wavStamp->modifiedNs, twinStamp->size});
    } else {
        QFile::remove(twinPath);
    }
    emit stopped(wavPath);
}

void AudioRecorder::cancelRecording()
{
    if (m_phase == Phase::starting) {
        m_cancelWhenStarted = true;
        return;
    }
    if (m_phase != Phase::recording)
        return;
    const QString wavPath = *std::exchange(m_currentRecordingURL, std::nullopt);
    shutDownCapture([wavPath](const CaptureOutcome&) {
        QFile::remove(wavPath);
        QFile::remove(twinPathFor(wavPath));
    });
}

bool AudioRecorder::takeMatchingTwin(const QString& wavPath)
{
    std::lock_guard lock(m_twinsMutex);
    const auto it = m_twins.find(wavPath);
    if (it == m_twins.end())
        return false;
    const Twin twin = it.value();
    m_twins.erase(it);
    const auto wavStamp = stampOf(wavPath);
    const auto twinStamp = stampOf(twinPathFor(wavPath));
    return wavStamp && twinStamp && wavStamp->size == twin.wavSize && wavStamp->modifiedNs == twin.wavModifiedNs &&
           twinStamp->size == twin.twinSize;
}

Expected<QString, AudioRecorder::Failure> AudioRecorder::compressToM4A(const QString& wavPath)
{
    const QFileInfo info(wavPath);
    const QString m4aPath = info.path() + QLatin1Char('/') +
                            (info.suffix().isEmpty() ? info.fileName() : info.completeBaseName()) +
                            QStringLiteral(".m4a");
    const QString twinPath = twinPathFor(wavPath);
    {
        std::lock_guard lock(m_twinsMutex);
        if (!m_recordingWav.isEmpty() && QFileInfo(m_recordingWav) == info)
            return unexpected(RecorderError::compressionFailed(QStringLiteral("The recording is still in progress")));
    }

    if (takeMatchingTwin(wavPath)) {
        // Encoded while it was recorded: moving it into place is all that is left. The rename
        // replaces a stale file of the same name in one step.
        if (std::rename(QFile::encodeName(twinPath).constData(), QFile::encodeName(m4aPath).constData()) == 0)
            return finishCompression(wavPath, m4aPath);
        qCWarning(lcRecorder) << "Could not move" << twinPath << "into place; encoding again";
    }
    QFile::remove(twinPath);

    const QString temporary =
        m4aPath + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::Id128).left(8) + QStringLiteral(".tmp");
    const auto encoded = m_codec->transcodeWavToM4A(wavPath, temporary);
    if (!encoded) {
        QFile::remove(temporary);
        return unexpected(encoded.error());
    }
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(m4aPath).constData()) != 0) {
        QFile::remove(temporary);
        return unexpected(RecorderError::compressionFailed(QStringLiteral("Output file was not created")));
    }
    return finishCompression(wavPath, m4aPath);
}

Expected<QString, AudioRecorder::Failure> AudioRecorder::finishCompression(const QString& wavPath,
                                                                           const QString& m4aPath)
{
    if (!QFileInfo::exists(m4aPath))
        return unexpected(RecorderError::compressionFailed(QStringLiteral("Output file was not created")));
    const qint64 wavSize = getFileSize(wavPath);
    const qint64 m4aSize = getFileSize(m4aPath);
    if (wavSize > 0 && m4aSize > 0) {
        logToFile(QStringLiteral("[AudioRecorder] Compressed %1 bytes -> %2 bytes (ratio: %3x)")
                      .arg(wavSize)
                      .arg(m4aSize)
                      .arg(QString::asprintf("%.1f", double(wavSize) / double(m4aSize))));
    }
    QFile::remove(wavPath);
    return m4aPath;
}

} // namespace dictra
