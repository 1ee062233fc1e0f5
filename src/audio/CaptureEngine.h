// SPDX-License-Identifier: MIT
#pragma once

#include "LevelMeter.h"
#include "RecordingWriter.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

class QAudioSource;
class QIODevice;
class QTimer;

namespace dictra {

// The capture of one recording. Lives on the recorder's capture thread from creation to deletion:
// every member function runs there. It reads the microphone through QAudioSource (PulseAudio or
// PipeWire) and hands each block to the recording's writer; nothing of the main thread is touched.
// It reports the input level a few times a second, and a stream that stops delivering audio
// (a suspended source, a device pulled out) once kStallLimitMs pass without a block.
class CaptureEngine final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kStallLimitMs = 2000;
    static constexpr int kLevelWindowMs = 50;

    CaptureEngine(QAudioDevice device, QAudioFormat format, std::shared_ptr<RecordingWriter> writer);
    ~CaptureEngine() override;

    // Opens the stream. Returns an empty string, or the audio system's reason for refusing.
    QString start();
    // Reads what the audio system still holds, stops the stream and completes the files. Fails
    // with the reason when the stream failed or never delivered audio; the samples that did
    // arrive stay in the writer's file all the same.
    Expected<RecordingWriter::Result, RecorderFailure> stop();

    // Silences the first `ms` of the recording (where the start cue sounds). Before start().
    void setLeadingMuteMs(int ms) { m_leadingMuteMs = ms; }

signals:
    void levelMeasured(dictra::AudioLevel level);
    void stalled();

private:
    void drain();
    void onStateChanged();
    void checkStall();
    void muteLeading(char* data, qint64 bytes);

    QAudioDevice m_device;
    QAudioFormat m_format;
    std::shared_ptr<RecordingWriter> m_writer;
    QAudioSource* m_source = nullptr;
    QPointer<QIODevice> m_input;
    QElapsedTimer m_sinceStart;
    QString m_failure;
    QByteArray m_buffer;
    std::optional<CaptureFormat> m_capture;
    LevelWindow m_levels{1};
    QElapsedTimer m_sinceBuffer; // started by the first block
    QTimer* m_stallWatch = nullptr;
    int m_leadingMuteMs = 0;
    qint64 m_muteBytesLeft = 0;
};

// The capture layout of a Qt audio format; nothing for a layout the writer cannot take.
std::optional<CaptureFormat> captureFormatOf(const QAudioFormat& format);
QAudioFormat audioFormatOf(const CaptureFormat& format);

// Text for an audio system error code.
QString audioErrorText(int qaudioError);

} // namespace dictra
