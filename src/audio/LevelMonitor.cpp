#include "LevelMonitor.h"

#include "CaptureEngine.h"
#include "InputDevices.h"

#include <QAudioSource>
#include <QLoggingCategory>

namespace dictra {

Q_LOGGING_CATEGORY(lcLevel, "dictra.audio.level")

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
    m_window = LevelWindow(std::max(1, format.sampleRate() * kWindowMs / 1000));
    m_source = std::make_unique<QAudioSource>(device, format);
    m_source->setBufferSize(format.bytesForDuration(kWindowMs * 1000));
    QIODevice* input = m_source->start();
    if (!input || m_source->error() != QAudio::NoError) {
        qCInfo(lcLevel) << "No level meter for" << device.description() << ":" << m_source->error();
        m_source.reset();
        return;
    }
    m_input = input;
    m_deviceId = deviceId;
    connect(input, &QIODevice::readyRead, this, &LevelMonitor::read);
}

void LevelMonitor::stop()
{
    if (m_source) {
        m_source->stop();
        m_source.reset();
    }
    m_input = nullptr;
    m_deviceId.clear();
}

void LevelMonitor::read()
{
    if (!m_input || !m_format)
        return;
    const int frameBytes = std::max(1, m_source->format().bytesPerFrame());
    for (;;) {
        m_buffer.resize(8192);
        const qint64 n = m_input->read(m_buffer.data(), m_buffer.size());
        if (n <= 0)
            break;
        AudioLevel window;
        if (m_window.add(measureLevel(m_buffer.constData(), n, *m_format), n / frameBytes, &window))
            emit levelChanged(window);
        if (n < m_buffer.size())
            break;
    }
}

} // namespace dictra
