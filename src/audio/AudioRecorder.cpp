// SPDX-License-Identifier: MIT
// The recorder's capture: the stream opened and closed on the capture thread, answered through
// signals within their time limits. AudioRecorderFiles.cpp holds its files and the compression.
#include "AudioRecorder.h"

#include "CaptureEngine.h"
#include "CodecModule.h"
#include "RecordingWriter.h"
#include "core/DictationFiles.h"
#include "core/LogCategories.h"

#include <QAudioDevice>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>
#include <future>

namespace dictra {

namespace {

// Runs `fn` on the thread of `context` and waits for its result, at most `timeoutMs`; only for
// the destructor, when the process ends. Nothing when the time ran out; `fn` may still run later
// and must own what it uses.
template <typename Fn> auto runOn(QObject* context, Fn fn, int timeoutMs) -> std::optional<decltype(fn())>
{
    using Result = decltype(fn());
    // Shared with the queued call, because that call may run after this function has timed out and
    // returned; a promise on the stack would be gone by then.
    auto promise = std::make_shared<std::promise<Result>>();
    std::future<Result> future = promise->get_future();
    // The thread of context must be running its event loop and must not be the calling thread: a
    // call queued to the caller itself could not run while the caller waits below, so it would
    // always time out.
    QMetaObject::invokeMethod(
        context, [promise, fn = std::move(fn)]() mutable { promise->set_value(fn()); }, Qt::QueuedConnection);
    if (future.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

} // namespace

// No capture thread exists yet; ensureCaptureThread() makes it for the first recording. Both
// timers are single-shot and run on the owner's thread, so a time limit still fires while the
// capture thread is stuck.
AudioRecorder::AudioRecorder()
    : m_mailbox(std::make_shared<Mailbox>()), m_startTimer(new QTimer(this)), m_stopTimer(new QTimer(this)),
      m_codec(std::make_shared<CodecModule>())
{
    // Calls on the capture thread hold the shared mailbox and look the recorder up under its
    // mutex, so they can outlive the recorder and find a null pointer instead.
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

// startRecording() hands the current module to each writer it creates, so the paths have to be set
// before the recording they are meant for.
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
    // The path is set whenever the phase is recording: startAnswered() sets both, and a stop or
    // cancel that takes the path also moves the phase on.
    if (m_phase == Phase::recording) {
        // Ending with the process: keep what was recorded.
        shutDownCaptureNow();
        // The outcome of this shutdown does not tell whether the twin is complete, so the twin is
        // removed and the WAV stays.
        DictationFiles::removeFile(twinPathFor(*m_currentRecordingPath));
    } else if (m_phase == Phase::starting) {
        m_pendingStart.abandoned->store(true); // the capture thread stops and deletes the engine
    }
    // Null when nothing was recorded yet or when the thread was abandoned. If the thread does not
    // end in time, it and its context are left undeleted, because destroying a running QThread
    // aborts the program.
    if (m_captureThread) {
        m_captureThread->quit();
        if (m_captureThread->wait(kStopTimeoutMs)) {
            delete m_captureContext;
            delete m_captureThread;
        }
    }
}

// Judged only by whether an audio input is listed, so a machine without a microphone also gives
// false, and startRecording() reports that as permission denied.
bool AudioRecorder::microphoneAuthorized()
{
    return !QMediaDevices::audioInputs().isEmpty();
}

// Shows no prompt: it runs the same check on a pool thread and gives the result through the
// future.
QFuture<bool> AudioRecorder::requestPermission()
{
    return QtConcurrent::run([] { return microphoneAuthorized(); });
}

// Keeps counting while a stop is under way, since m_audioFile is released only in stopAnswered().
// Without a recording it is 0.
qint64 AudioRecorder::capturedFrames() const
{
    return m_audioFile ? m_audioFile->framesWritten() : 0;
}

void AudioRecorder::runOnCaptureThread(std::function<void()> fn)
{
    ensureCaptureThread();
    QMetaObject::invokeMethod(m_captureContext, std::move(fn), Qt::QueuedConnection);
}

// Does nothing while a thread exists. After abandonCaptureThread() has cleared the pointers, the
// next call builds a fresh thread and context.
void AudioRecorder::ensureCaptureThread()
{
    if (m_captureThread)
        return;
    // Without a parent, so that an abandoned thread is not destroyed along with the recorder.
    m_captureThread = new QThread;
    m_captureThread->setObjectName(QStringLiteral("dictra-capture"));
    // A call queued to this object runs on the capture thread. It has no parent because Qt does
    // not move an object that has one to another thread.
    m_captureContext = new QObject;
    m_captureContext->moveToThread(m_captureThread);
    m_captureThread->start(QThread::TimeCriticalPriority);
}

void AudioRecorder::abandonCaptureThread()
{
    // The audio server holds the thread without answering. It is lost to it (it still stops
    // and deletes what it holds if it ever returns); the next recording gets a new one.
    m_captureThread = nullptr;
    // Dropped together with the thread: a call queued to the old context would wait behind the one
    // that is stuck.
    m_captureContext = nullptr;
}

// Failures found here emit startFailed before this function returns. Once the engine's start is
// queued, the result comes later from startAnswered() or startTimedOut(), whichever is first.
void AudioRecorder::startRecording()
{
    const auto fail = [this](const Failure& failure) { emit startFailed(failure); };
    // A stop still under way refuses a new start too; the phase turns idle only in stopAnswered().
    if (m_phase != Phase::idle)
        return fail(RecorderError::recordingInProgress());
    if (!microphoneAuthorized())
        return fail(RecorderError::permissionDenied());
    auto url = createRecordingPath();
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
    // An override wins, then the wanted Int16 format if the device supports it, else the device's
    // preferred one. The engine and the writer are both given the format chosen here, so the two
    // must not be picked separately.
    const QAudioFormat captureQt = m_formatOverride                   ? audioFormatOf(*m_formatOverride)
                                   : device.isFormatSupported(target) ? target
                                                                      : device.preferredFormat();
    const std::optional<CaptureFormat> capture = captureFormatOf(captureQt);
    if (!capture)
        return fail(RecorderError::engineSetupFailed());

    const QString twinPath = twinPathFor(wavPath);
    // Created before the engine, so a file that cannot be made is reported at once and no device
    // has been opened.
    Expected<std::unique_ptr<RecordingWriter>, Failure> created =
        RecordingWriter::create(wavPath, twinPath, *capture, m_codec);
    if (!created) {
        const QString& error = created.error().description;
        qCWarning(lcRecorder) << "Cannot create" << wavPath << ":" << error;
        return fail(RecorderError::fileCreationFailed(error));
    }
    // Shared, because the pending start, the engine and later the queued stop all need the writer,
    // and any of them may be the last to let go.
    std::shared_ptr<RecordingWriter> writer = std::move(created).value();
    writer->setTap(m_tap);
    // Posted from the capture thread, in the order the cuts are made; the stop's answer follows.
    writer->setSegmentSink([mailbox = m_mailbox, wavPath](const RecordingSegment& segment) {
        // Held while posting, so that the destructor cannot clear the pointer and go on between
        // the check and the post. Qt discards a call already posted when its receiver is
        // destroyed.
        std::lock_guard lock(mailbox->mutex);
        if (AudioRecorder* recorder = mailbox->recorder) {
            QMetaObject::invokeMethod(
                recorder, [recorder, wavPath, segment] { emit recorder->segmentClosed(wavPath, segment); },
                Qt::QueuedConnection);
        }
    });

    ensureCaptureThread();
    auto* engine = new CaptureEngine(device, captureQt, writer);
    m_monitor.attach(*engine);
    engine->moveToThread(m_captureThread);
    // Shared between this thread and the queued start, which may still read it after
    // m_pendingStart has been cleared.
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    // Starts and stops draw from one counter, so a late answer cannot match a newer request: if
    // start 1 times out and start 2 follows, the answer carrying 1 is turned away in
    // startAnswered().
    const quint64 id = ++m_requests;
    m_pendingStart = PendingStart{id, wavPath, engine, writer, abandoned};
    m_cancelWhenStarted = false;
    m_phase = Phase::starting;
    m_startTimer->start();
    QMetaObject::invokeMethod(
        m_captureContext,
        [engine, abandoned, mailbox = m_mailbox, id] {
            // May block in the audio system. An empty reason means success; after a failure, or
            // when the start was abandoned meanwhile, the engine is stopped and deleted here on
            // its own thread, and running goes back as null.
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
    // The flag is set before the thread is let go, so a start that returns later gives up its
    // engine. If it had already passed that check, its answer arrives with a running engine, which
    // startAnswered() discards.
    PendingStart start = std::exchange(m_pendingStart, {});
    start.abandoned->store(true);
    abandonCaptureThread();
    start.writer.reset();
    DictationFiles::removeFile(start.wavPath);
    DictationFiles::removeFile(twinPathFor(start.wavPath));
    // Idle before the signal, so a slot may start a new recording right away. A start that was
    // cancelled meanwhile ends without a signal.
    m_phase = Phase::idle;
    if (!std::exchange(m_cancelWhenStarted, false))
        emit startFailed(Failure::platform(QStringLiteral("The audio server did not open the microphone in time")));
}

// Stops and deletes an engine that runs, on its own thread.
void AudioRecorder::discardEngine(CaptureEngine* engine)
{
    // Queued to the engine itself, not to m_captureContext: after a timeout the engine lives on
    // the abandoned thread, while m_captureContext is null or belongs to a newer one.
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
    // The id is needed as well as the phase: a newer start may already be pending when the answer
    // to an older one arrives.
    if (m_phase != Phase::starting || id != m_pendingStart.id) {
        // Too late: the start already failed by its time limit.
        if (running)
            discardEngine(running);
        return;
    }
    m_startTimer->stop();
    PendingStart start = std::exchange(m_pendingStart, {});
    const bool cancelled = std::exchange(m_cancelWhenStarted, false);
    // A failed start and a cancelled one clean up alike, removing the WAV and its twin, but only a
    // failure that nobody cancelled is announced.
    if (!reason.isEmpty() || cancelled) {
        if (running)
            discardEngine(running); // cancelled while it started
        m_phase = Phase::idle;
        start.writer.reset();
        DictationFiles::removeFile(start.wavPath);
        DictationFiles::removeFile(twinPathFor(start.wavPath));
        if (!cancelled)
            emit startFailed(Failure::platform(reason));
        return;
    }
    {
        std::lock_guard lock(m_twinsMutex);
        m_recordingWav = start.wavPath;
    }
    // The same engine as running: with an empty reason and no abandonment, the queued start passed
    // it back. From here on m_audioEngine holds it until a shutdown takes it.
    m_audioEngine = start.engine;
    m_audioFile = std::move(start.writer);
    m_currentRecordingPath = start.wavPath;
    // All state is in place before started is emitted, so a slot may call stopRecording() or
    // cancelRecording() directly.
    m_phase = Phase::recording;
    emit started(start.wavPath);
}

// Expects the recording phase with an engine in place. Returns at once; done runs later on the
// owner's thread, called by stopAnswered() after either the engine's answer or the time limit. If
// the recorder is destroyed first, done is not called.
void AudioRecorder::shutDownCapture(std::function<void(const CaptureOutcome&)> done)
{
    CaptureEngine* engine = std::exchange(m_audioEngine, nullptr);
    const quint64 id = ++m_requests;
    m_pendingStop = id;
    m_stopDone = std::move(done);
    m_phase = Phase::stopping;
    m_stopTimer->start();
    // The call keeps its own reference to the writer, because after a timeout stopAnswered() has
    // already released m_audioFile while this may still be running.
    QMetaObject::invokeMethod(
        m_captureContext,
        [engine, writer = m_audioFile, mailbox = m_mailbox, id] {
            CaptureOutcome o;
            const Expected<RecordingWriter::Result, RecorderFailure> r = engine->stop();
            if (r) {
                o.frames = r.value().frames;
                o.twinComplete = r.value().twinComplete;
                o.heardSpeech = !r.value().speech.empty();
            } else {
                o.failure = r.error().description;
                o.frames = writer->framesWritten(); // what made it into the file is kept
            }
            // Deleted on the thread it lives on, and before the answer is posted, so the engine is
            // gone when done runs.
            delete engine;
            std::lock_guard lock(mailbox->mutex);
            if (AudioRecorder* recorder = mailbox->recorder) {
                QMetaObject::invokeMethod(
                    recorder, [recorder, id, o] { recorder->stopAnswered(id, o); }, Qt::QueuedConnection);
            }
        },
        Qt::QueuedConnection);
}

// Makes up a failed outcome and passes it through stopAnswered() under the current id, so both
// endings share one cleanup. The real answer, if it still comes, no longer matches and is dropped.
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
    // Taken out of the member before it is called, with the phase already idle, so done may begin
    // another recording without its own callback being overwritten.
    std::function<void(const CaptureOutcome&)> done = std::exchange(m_stopDone, {});
    if (done)
        done(outcome);
}

// The blocking counterpart of shutDownCapture() for the destructor: the mailbox is already cleared
// by then, so a posted answer would not arrive. The result comes through runOn() instead.
AudioRecorder::CaptureOutcome AudioRecorder::shutDownCaptureNow()
{
    CaptureEngine* engine = std::exchange(m_audioEngine, nullptr);
    // Engine and writer are captured by value because the call may still run after the wait has
    // been given up.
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
    // Clears m_captureThread, so the destructor does not wait a second time for a thread that is
    // stuck.
    if (!stopped)
        abandonCaptureThread();
    m_audioFile.reset();
    m_phase = Phase::idle;
    return stopped.value_or(CaptureOutcome{});
}

// Valid only while recording: a call during a start or a second call during a stop gets
// stopFailed. Otherwise it returns before the capture has ended, and finishStop() handles the
// outcome.
void AudioRecorder::stopRecording()
{
    if (m_phase != Phase::recording || !m_currentRecordingPath) {
        emit stopFailed(RecorderError::notRecording());
        return;
    }
    const QString wavPath = *std::exchange(m_currentRecordingPath, std::nullopt);
    shutDownCapture([this, wavPath](const CaptureOutcome& outcome) { finishStop(wavPath, outcome); });
}

void AudioRecorder::cancelRecording()
{
    if (m_phase == Phase::starting) {
        // A start under way cannot be interrupted, so only the wish is noted; startAnswered() or
        // startTimedOut() then removes the files and emits nothing.
        m_cancelWhenStarted = true;
        return;
    }
    // A stop already under way is not turned into a cancel: its file is kept.
    if (m_phase != Phase::recording)
        return;
    const QString wavPath = *std::exchange(m_currentRecordingPath, std::nullopt);
    // The files are removed only after the engine has stopped or run out of time, since the writer
    // is still in use until then.
    shutDownCapture([wavPath](const CaptureOutcome&) { DictationFiles::removeAll(wavPath); });
}

} // namespace dictra
