// SPDX-License-Identifier: MIT
#pragma once

#include "CaptureFormat.h"
#include "CaptureMonitor.h"
#include "RecorderError.h"
#include "core/Expected.h"
#include "core/RecordingSegment.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QThread;
class QTimer;

namespace dictra {

class CaptureEngine;
class CodecModule;
class RecordingWriter;
class SampleTap;

// Records the default microphone into a 16 kHz mono 16-bit WAV file while a dictation is held,
// and compresses a finished recording to M4A for upload.
//
// The capture runs on a thread of its own, which also encodes the audio to AAC as it arrives,
// into "<name>.m4a.part" beside the WAV file. Stopping completes that file, and compressToM4A()
// of an unchanged recording then only renames it into place; any other WAV file is encoded from
// scratch. startRecording(), stopRecording() and cancelRecording() belong to the main thread and
// never wait for the audio server: the outcome of a start or a stop comes through the signals.
// An audio server that does not answer fails the start after kStartTimeoutMs and the stop after
// kStopTimeoutMs; the capture thread it holds is left to it, and the next recording gets a new
// one. compressToM4A() may run on any thread, also while a recording is in progress.
class AudioRecorder final : public QObject {
    Q_OBJECT

public:
    using RecorderError = dictra::RecorderError;
    using Failure = RecorderFailure;

    // Bounds on waiting for the capture thread. Opening and closing a stream take a few
    // milliseconds; these only keep a wedged audio server from holding up a dictation.
    static constexpr int kStartTimeoutMs = 1500;
    static constexpr int kStopTimeoutMs = 5000;

    AudioRecorder();
    ~AudioRecorder() override;

    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    // The microphone may be recorded: the audio server is reachable and offers an input device.
    static bool microphoneAuthorized();
    // Answers whether the microphone may be recorded, off the calling thread. The desktop has
    // no permission prompt for it, so this never shows one.
    QFuture<bool> requestPermission();

    // Begins capture into a new WAV file: started() with its path, or startFailed(), exactly
    // once, maybe before this returns.
    void startRecording();
    // Ends capture: stopped() once the WAV file is complete, or stopFailed(), exactly once,
    // maybe before this returns.
    void stopRecording();
    // Ends capture, if any (also one still starting), and deletes the recording's files.
    // Reports nothing; a start in progress reports nothing either.
    void cancelRecording();
    // Makes "<name>.m4a" beside the WAV file and deletes the WAV file. Blocking; on failure the
    // WAV file is left in place.
    Expected<QString, Failure> compressToM4A(const QString& wavPath);
    // Encodes the segment's samples of a WAV file (one still being recorded too) into its own
    // complete M4A file, DictationFiles::segmentPath(); returns that path. Blocking, any thread.
    Expected<QString, Failure> encodeSegment(const QString& wavPath, const RecordingSegment& segment);

    // A recording is starting, running or stopping.
    bool isRecording() const { return m_phase != Phase::idle; }
    // The folder for recordings (created 0700 when it is used); empty when the user has no data location.
    QString recordingsDirectory() const;

    // The capture's reports (input level, a stream that stopped, a missing chosen microphone).
    CaptureMonitor& monitor() { return m_monitor; }

    // Samples written to the WAV file of the recording in progress (0 when idle).
    qint64 capturedFrames() const;

    // Capture in this layout instead of asking the device for 16 kHz mono 16-bit, exercising
    // the in-process conversion. For tests.
    void setCaptureFormatOverride(std::optional<CaptureFormat> format) { m_formatOverride = format; }

    // Look for the codec module (the M4A encoder) only at these paths. For tests.
    void setCodecModulePaths(const QStringList& paths);

    // Every recording from the next one on also hands its samples to `tap`, on the capture thread.
    void setSampleTap(std::shared_ptr<SampleTap> tap) { m_tap = std::move(tap); }
    // The codec module the recordings use (loaded in the background when a recording starts).
    std::shared_ptr<CodecModule> codecModule() const { return m_codec; }

    // The name of the pre-encoded file beside a WAV file: "<name>.m4a.part".
    static QString twinPathFor(const QString& wavPath);

    // Runs fn on the capture thread, after what is queued there (for tests: an audio server
    // that holds the thread).
    void runOnCaptureThread(std::function<void()> fn);

signals:
    void started(const QString& wavPath);
    void startFailed(const dictra::RecorderFailure& failure);
    // heardSpeech: the voice detector found speech in it (without, the recording has no twin).
    void stopped(const QString& wavPath, bool heardSpeech);
    void stopFailed(const dictra::RecorderFailure& failure);
    // A segment of the recording wavPath closed at a pause (see RecordingWriter::setSegmentSink);
    // the tail comes just before stopped().
    void segmentClosed(const QString& wavPath, const dictra::RecordingSegment& segment);

private:
    enum class Phase { idle, starting, recording, stopping };
    struct Twin {
        qint64 wavSize = 0;
        qint64 wavModifiedNs = 0;
        qint64 twinSize = 0;
    };

    struct CaptureOutcome {
        qint64 frames = 0;
        bool twinComplete = false;
        bool heardSpeech = true;
        QString failure; // why the capture failed; empty when it did not
    };

    // Where the capture thread posts its answers, for as long as the recorder lives.
    struct Mailbox {
        std::mutex mutex;
        AudioRecorder* recorder = nullptr;
    };
    struct PendingStart {
        quint64 id = 0;
        QString wavPath;
        CaptureEngine* engine = nullptr;
        std::shared_ptr<RecordingWriter> writer;
        std::shared_ptr<std::atomic<bool>> abandoned;
    };

    Expected<QString, Failure> createRecordingPath();
    void ensureCaptureThread();
    void abandonCaptureThread();
    void startAnswered(quint64 id, const QString& reason, CaptureEngine* running);
    static void discardEngine(CaptureEngine* engine);
    void startTimedOut();
    // Hands the capture to the capture thread to stop; done gets the outcome on this thread
    // (after at most kStopTimeoutMs).
    void shutDownCapture(std::function<void(const CaptureOutcome&)> done);
    void stopAnswered(quint64 id, const CaptureOutcome& outcome);
    void stopTimedOut();
    void finishStop(const QString& wavPath, const CaptureOutcome& outcome);
    // The synchronous stop of the destructor: the process is ending.
    CaptureOutcome shutDownCaptureNow();
    void removeOrphanedTwins(const QString& dir);
    bool takeMatchingTwin(const QString& wavPath);
    Expected<QString, Failure> finishCompression(const QString& wavPath, const QString& m4aPath);

    // Fields of the recording in progress.
    CaptureEngine* m_audioEngine = nullptr;       // lives on the capture thread
    std::shared_ptr<RecordingWriter> m_audioFile; // written on the capture thread
    Phase m_phase = Phase::idle;
    std::optional<QString> m_currentRecordingPath;
    const double m_sampleRate = 16000.0;
    const unsigned m_channels = 1;

    QThread* m_captureThread = nullptr;
    QObject* m_captureContext = nullptr; // an object on the capture thread to post work to
    std::shared_ptr<Mailbox> m_mailbox;
    quint64 m_requests = 0; // numbers the start and stop requests
    PendingStart m_pendingStart;
    bool m_cancelWhenStarted = false;
    quint64 m_pendingStop = 0;
    std::function<void(const CaptureOutcome&)> m_stopDone;
    QTimer* m_startTimer = nullptr;
    QTimer* m_stopTimer = nullptr;
    std::optional<CaptureFormat> m_formatOverride;
    std::shared_ptr<SampleTap> m_tap;
    std::shared_ptr<CodecModule> m_codec; // loaded when a recording starts or a WAV file is encoded
    CaptureMonitor m_monitor;

    // Finished recordings whose M4A twin is complete, by WAV path; shared with compressToM4A().
    mutable std::mutex m_twinsMutex;
    QHash<QString, Twin> m_twins;
    QString m_recordingWav; // the WAV being recorded, under m_twinsMutex
};

} // namespace dictra
