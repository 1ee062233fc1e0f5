// SPDX-License-Identifier: MIT
#include "LevelMonitor.h"

#include "CaptureEngine.h"
#include "InputDevices.h"

#include <QAudioSource>
#include <QIODevice>
#include <QLoggingCategory>

namespace dictra {

Q_LOGGING_CATEGORY(lcLevel, "dictra.audio.level")

// What the stream writes into: measures each block as it arrives and keeps none of it.
class LevelMonitor::Sink final : public QIODevice {
public:
    explicit Sink(LevelMonitor& monitor) : m_monitor(monitor) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 bytes) override
    {
        m_monitor.measure(data, bytes);
        return bytes;
    }

private:
    LevelMonitor& m_monitor;
};

LevelMonitor::LevelMonitor(QObject* parent) : QObject(parent) {}

LevelMonitor::~LevelMonitor()
{
    stop();
}

void LevelMonitor::start(const QByteArray& deviceId)
{
    stop();
    const QAudioDevice device = InputDevices::resolve(deviceId).device;
    if (device.isNull())
        return;
    QAudioFormat format;
    format.setSampleRate(16000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        format = device.preferredFormat();
    m_format = captureFormatOf(format);
    if (!m_format)
        return;
    m_frameBytes = std::max(1, format.bytesPerFrame());
    m_window = LevelWindow(std::max(1, format.sampleRate() * kWindowMs / 1000));
    m_sink = std::make_unique<Sink>(*this);
    m_source = std::make_unique<QAudioSource>(device, format);
    // PulseAudio delivers one buffer at a time: a larger one would make the meter jump.
    m_source->setBufferSize(format.bytesForDuration(kWindowMs * 1000));
    m_source->start(m_sink.get());
    if (m_source->error() != QAudio::NoError || m_source->state() == QAudio::StoppedState) {
        qCInfo(lcLevel) << "No level meter for" << device.description() << ":" << m_source->error();
        m_source.reset();
        m_sink.reset();
        return;
    }
    m_deviceId = deviceId;
}

void LevelMonitor::stop()
{
    if (m_source) {
        m_source->stop();
        m_source.reset();
    }
    m_sink.reset();
    m_deviceId.clear();
}

void LevelMonitor::measure(const char* data, qint64 bytes)
{
    AudioLevel window;
    if (m_format && m_window.add(measureLevel(data, bytes, *m_format), bytes / m_frameBytes, &window))
        emit levelChanged(window);
}

} // namespace dictra
