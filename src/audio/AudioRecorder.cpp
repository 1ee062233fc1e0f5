// SPDX-License-Identifier: MIT
#include "AudioRecorder.h"

#include "CaptureEngine.h"
#include "CodecModule.h"
#include "RecordingWriter.h"
#include "RecordingsFolder.h"
#include "core/DebugLog.h"
#include "core/LogCategories.h"

#include <QAudioDevice>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <future>
#include <sys/stat.h>

namespace dictra {

namespace {

// Bounds on waiting for the capture thread. Opening and closing a stream take a few
// milliseconds; these only keep a wedged audio server from hanging the caller.
constexpr int startTimeoutMs = 1500;
constexpr int stopTimeoutMs = 5000;

// Runs `fn` on the thread of `context` and waits for its result, at most `timeoutMs`.
// Nothing when the time ran out; `fn` may still run later and must own what it uses.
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

AudioRecorder::AudioRecorder() : m_codec(std::make_shared<CodecModule>())
{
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
    if (m_isRecording) {
        // Ending with the process: keep what was recorded.
        shutDownCapture();
        QFile::remove(twinPathFor(*m_currentRecordingPath));
    }
    if (m_captureThread) {
        m_captureThread->quit();
        if (m_captureThread->wait(stopTimeoutMs)) {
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

Expected<QString, AudioRecorder::Failure> AudioRecorder::createRecordingPath()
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

Expected<QString, AudioRecorder::Failure> AudioRecorder::startRecording()
{
    if (m_isRecording)
        return unexpected(RecorderError::recordingInProgress());
    if (!microphoneAuthorized())
        return unexpected(RecorderError::permissionDenied());
    auto url = createRecordingPath();
    if (!url)
        return unexpected(url.error());
    const QString wavPath = url.value();
    removeOrphanedTwins(QFileInfo(wavPath).path());

    const QAudioDevice device = m_monitor.deviceForRecording();
    if (device.isNull())
        return unexpected(RecorderError::permissionDenied());
    QAudioFormat target;
    target.setSampleRate(int(m_sampleRate));
    target.setChannelCount(int(m_channels));
    target.setSampleFormat(QAudioFormat::Int16);
    const QAudioFormat captureQt = m_formatOverride                   ? audioFormatOf(*m_formatOverride)
                                   : device.isFormatSupported(target) ? target
                                                                      : device.preferredFormat();
    const std::optional<CaptureFormat> capture = captureFormatOf(captureQt);
    if (!capture)
        return unexpected(RecorderError::engineSetupFailed());

    const QString twinPath = twinPathFor(wavPath);
    Expected<std::unique_ptr<RecordingWriter>, Failure> created =
        RecordingWriter::create(wavPath, twinPath, *capture, m_codec);
    if (!created) {
        const QString& error = created.error().description;
        qCWarning(lcRecorder) << "Cannot create" << wavPath << ":" << error;
        return unexpected(RecorderError::fileCreationFailed(error));
    }
    std::shared_ptr<RecordingWriter> writer = std::move(created).value();
    auto discardFiles = [&] {
        writer.reset();
        QFile::remove(wavPath);
        QFile::remove(twinPath);
    };

    if (!m_captureThread) {
        m_captureThread = new QThread;
        m_captureThread->setObjectName(QStringLiteral("dictra-capture"));
        m_captureContext = new QObject;
        m_captureContext->moveToThread(m_captureThread);
        m_captureThread->start(QThread::TimeCriticalPriority);
    }
    auto* engine = new CaptureEngine(device, captureQt, writer);
    m_monitor.attach(*engine);
    engine->moveToThread(m_captureThread);
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    const auto started = runOn(
        m_captureContext,
        [engine, abandoned] {
            QString reason = engine->start();
            if (!reason.isEmpty() || abandoned->load()) {
                engine->stop();
                delete engine;
            }
            return reason;
        },
        startTimeoutMs);
    if (!started) {
        // The audio server holds the stream open without answering. That thread is lost to it;
        // the next recording gets a new one.
        abandoned->store(true);
        m_captureThread = nullptr;
        m_captureContext = nullptr;
        discardFiles();
        return unexpected(Failure::platform(QStringLiteral("The audio server did not open the microphone in time")));
    }
    if (!started->isEmpty()) {
        discardFiles();
        return unexpected(Failure::platform(*started));
    }

    {
        std::lock_guard lock(m_twinsMutex);
        m_recordingWav = wavPath;
    }
    m_audioEngine = engine;
    m_audioFile = std::move(writer);
    m_currentRecordingPath = wavPath;
    m_isRecording = true;
    return wavPath;
}

AudioRecorder::CaptureOutcome AudioRecorder::shutDownCapture()
{
    CaptureEngine* engine = m_audioEngine;
    const auto stopped = runOn(
        m_captureContext,
        [engine, writer = m_audioFile.get()] {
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
            return o;
        },
        stopTimeoutMs);
    CaptureOutcome outcome;
    if (stopped) {
        outcome = *stopped;
    } else {
        outcome.failure = QStringLiteral("The audio capture did not stop in time");
        outcome.frames = m_audioFile->framesWritten(); // keep whatever made it into the file
        m_captureThread = nullptr;
        m_captureContext = nullptr;
    }
    m_audioEngine = nullptr;
    m_audioFile.reset();
    m_isRecording = false;
    std::lock_guard lock(m_twinsMutex);
    m_recordingWav.clear();
    return outcome;
}

Expected<QString, AudioRecorder::Failure> AudioRecorder::stopRecording()
{
    if (!m_isRecording || !m_currentRecordingPath)
        return unexpected(RecorderError::notRecording());
    const CaptureOutcome result = shutDownCapture();
    const QString wavPath = *m_currentRecordingPath;
    m_currentRecordingPath.reset();
    const QString twinPath = twinPathFor(wavPath);

    if (!result.failure.isEmpty()) {
        // An empty recording is of no use to anyone; one with audio in it is kept.
        QFile::remove(twinPath);
        if (result.frames == 0)
            QFile::remove(wavPath);
        return unexpected(Failure::platform(result.failure));
    }
    const auto wavStamp = stampOf(wavPath);
    const auto twinStamp = stampOf(twinPath);
    if (result.twinComplete && wavStamp && twinStamp) {
        std::lock_guard lock(m_twinsMutex);
        m_twins.insert(wavPath, Twin{wavStamp->size, wavStamp->modifiedNs, twinStamp->size});
    } else {
        QFile::remove(twinPath);
    }
    return wavPath;
}

void AudioRecorder::cancelRecording()
{
    if (!m_isRecording)
        return;
    shutDownCapture();
    if (m_currentRecordingPath) {
        QFile::remove(*m_currentRecordingPath);
        QFile::remove(twinPathFor(*m_currentRecordingPath));
    }
    m_currentRecordingPath.reset();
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
        qCInfo(lcRecorder).noquote() << QStringLiteral("[AudioRecorder] Compressed %1 bytes -> %2 bytes (ratio: %3x)")
                                            .arg(wavSize)
                                            .arg(m4aSize)
                                            .arg(QString::asprintf("%.1f", double(wavSize) / double(m4aSize)));
    }
    QFile::remove(wavPath);
    return m4aPath;
}

} // namespace dictra
