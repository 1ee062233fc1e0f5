#pragma once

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
class CaptureEngine final : public QObject {
    Q_OBJECT
public:
    CaptureEngine(QAudioDevice device, QAudioFormat format, std::shared_ptr<RecordingWriter> writer);
    ~CaptureEngine() override;

    // Opens the stream. Returns an empty string, or the audio system's reason for refusing.
    QString start();
    // Reads what the audio system still holds, stops the stream and completes the files.
    // `failure` receives the reason when the stream failed or never delivered audio.
    RecordingWriter::Result stop(QString* failure);

private:
    void drain();
    void onStateChanged();

    QAudioDevice m_device;
    QAudioFormat m_format;
    std::shared_ptr<RecordingWriter> m_writer;
    QAudioSource* m_source = nullptr;
    QPointer<QIODevice> m_input;
    QElapsedTimer m_sinceStart;
    QString m_failure;
    QByteArray m_buffer;
};

// The capture layout of a Qt audio format; nothing for a layout the writer cannot take.
std::optional<CaptureFormat> captureFormatOf(const QAudioFormat& format);
QAudioFormat audioFormatOf(const CaptureFormat& format);

// Text for an audio system error code.
QString audioErrorText(int qaudioError);

} // namespace dictra
