// SPDX-License-Identifier: MIT
#pragma once

#include "CaptureFormat.h"
#include "CaptureMonitor.h"
#include "RecorderError.h"
#include "core/Expected.h"

#include <QFuture>
#include <QHash>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

class QThread;
class QObject;

namespace dictra {

class CaptureEngine;
class CodecModule;
class RecordingWriter;

// Records the default microphone into a 16 kHz mono 16-bit WAV file while a dictation is held,
// and compresses a finished recording to M4A for upload.
//
// The capture runs on a thread of its own, which also encodes the audio to AAC as it arrives,
// into "<name>.m4a.part" beside the WAV file. Stopping completes that file, and compressToM4A()
// of an unchanged recording then only renames it into place; any other WAV file is encoded from
// scratch. startRecording(), stopRecording() and cancelRecording() belong to the main thread;
// compressToM4A() may run on any thread, also while a recording is in progress.
class AudioRecorder final {
public:
    using RecorderError = dictra::RecorderError;
    using Failure = RecorderFailure;

    AudioRecorder();
    ~AudioRecorder();

    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    // The microphone may be recorded: the audio server is reachable and offers an input device.
    static bool microphoneAuthorized();
    // Answers whether the microphone may be recorded, off the calling thread. The desktop has
    // no permission prompt for it, so this never shows one.
    QFuture<bool> requestPermission();

    // Begins capture into a new WAV file and returns its path.
    Expected<QString, Failure> startRecording();
    // Ends capture; the WAV file is complete when this returns. Returns its path.
    Expected<QString, Failure> stopRecording();
    // Ends capture, if any, and deletes the recording's files.
    void cancelRecording();
    // Makes "<name>.m4a" beside the WAV file and deletes the WAV file. Blocking; on failure the
    // WAV file is left in place.
    Expected<QString, Failure> compressToM4A(const QString& wavPath);

    bool isRecording() const { return m_isRecording; }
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

    // The name of the pre-encoded file beside a WAV file: "<name>.m4a.part".
    static QString twinPathFor(const QString& wavPath);

private:
    struct Twin {
        qint64 wavSize = 0;
        qint64 wavModifiedNs = 0;
        qint64 twinSize = 0;
    };

    struct CaptureOutcome {
        qint64 frames = 0;
        bool twinComplete = false;
        QString failure; // why the capture failed; empty when it did not
    };

    Expected<QString, Failure> createRecordingPath();
    CaptureOutcome shutDownCapture();
    void removeOrphanedTwins(const QString& dir);
    bool takeMatchingTwin(const QString& wavPath);
    Expected<QString, Failure> finishCompression(const QString& wavPath, const QString& m4aPath);

    // Fields of the recording in progress.
    CaptureEngine* m_audioEngine = nullptr;       // lives on the capture thread
    std::shared_ptr<RecordingWriter> m_audioFile; // written on the capture thread
    bool m_isRecording = false;
    std::optional<QString> m_currentRecordingPath;
    const double m_sampleRate = 16000.0;
    const unsigned m_channels = 1;

    QThread* m_captureThread = nullptr;
    QObject* m_captureContext = nullptr; // an object on the capture thread to post work to
    std::optional<CaptureFormat> m_formatOverride;
    std::shared_ptr<CodecModule> m_codec; // loaded when a recording starts or a WAV file is encoded
    CaptureMonitor m_monitor;

    // Finished recordings whose M4A twin is complete, by WAV path; shared with compressToM4A().
    mutable std::mutex m_twinsMutex;
    QHash<QString, Twin> m_twins;
    QString m_recordingWav; // the WAV being recorded, under m_twinsMutex
};

} // namespace dictra
