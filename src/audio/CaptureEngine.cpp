// SPDX-License-Identifier: MIT
#include "CaptureEngine.h"

#include "core/LogCategories.h"

#include <QAudioSource>
#include <QIODevice>
#include <QLoggingCategory>
#include <QTimer>
#include <algorithm>
#include <cstring>

namespace dictra {

namespace {

// How long a started stream may stay without delivering a single sample before the recording
// counts as failed (a server that accepts the stream but never feeds it).
constexpr qint64 noAudioLimitMs = 1500;
// PulseAudio fragment size asked for: 10 ms of audio, so that samples arrive promptly.
constexpr int fragmentMs = 10;
// How often a running stream is checked for having stopped.
constexpr int stallCheckMs = 250;

} // namespace

// Only the four sample types below can be mapped. Any other type, or a rate or channel count that
// is not positive, gives nullopt; drain() then skips the level measurement and muteLeading() uses
// zero bytes as silence.
std::optional<CaptureFormat> captureFormatOf(const QAudioFormat& f)
{
    CaptureFormat c;
    c.sampleRate = f.sampleRate();
    c.channels = f.channelCount();
    switch (f.sampleFormat()) {
    case QAudioFormat::UInt8:
        c.sample = CaptureFormat::Sample::uint8;
        break;
    case QAudioFormat::Int16:
        c.sample = CaptureFormat::Sample::int16;
        break;
    case QAudioFormat::Int32:
        c.sample = CaptureFormat::Sample::int32;
        break;
    case QAudioFormat::Float:
        c.sample = CaptureFormat::Sample::float32;
        break;
    default:
        return std::nullopt;
    }
    if (c.sampleRate <= 0 || c.channels <= 0)
        return std::nullopt;
    return c;
}

// Maps back the same four sample types. The switch has no default, so a Sample value added without
// a case here would leave the type at Qt's Unknown.
QAudioFormat audioFormatOf(const CaptureFormat& c)
{
    QAudioFormat f;
    f.setSampleRate(c.sampleRate);
    f.setChannelCount(c.channels);
    switch (c.sample) {
    case CaptureFormat::Sample::uint8:
        f.setSampleFormat(QAudioFormat::UInt8);
        break;
    case CaptureFormat::Sample::int16:
        f.setSampleFormat(QAudioFormat::Int16);
        break;
    case CaptureFormat::Sample::int32:
        f.setSampleFormat(QAudioFormat::Int32);
        break;
    case CaptureFormat::Sample::float32:
        f.setSampleFormat(QAudioFormat::Float);
        break;
    }
    return f;
}

// NoError gives an empty text, which start() has to tell apart from a real reason. A code outside
// the enum falls through to the last line.
QString audioErrorText(int qaudioError)
{
    switch (static_cast<QAudio::Error>(qaudioError)) {
    case QAudio::NoError:
        return {};
    case QAudio::OpenError:
        return QStringLiteral("The audio server refused to open the microphone");
    case QAudio::IOError:
        return QStringLiteral("Reading from the microphone failed");
    case QAudio::UnderrunError:
        return QStringLiteral("The microphone stream ran dry");
    case QAudio::FatalError:
        return QStringLiteral("The audio server is not available");
    }
    return QStringLiteral("Unknown audio error");
}

// The level window is counted in frames, as drain() feeds it: 16000 Hz * 50 ms / 1000 = 800
// frames. The lower bound of 1 covers a format with no sample rate.
CaptureEngine::CaptureEngine(QAudioDevice device, QAudioFormat format, std::shared_ptr<RecordingWriter> writer)
    : m_device(std::move(device)), m_format(format), m_writer(std::move(writer)), m_capture(captureFormatOf(format)),
      m_levels(std::max(1, format.sampleRate() * kLevelWindowMs / 1000))
{}

// The source is a child object, so QObject's destructor deletes it only after the members here are
// gone. Stopping it first ends the stream while they still exist.
CaptureEngine::~CaptureEngine()
{
    if (m_source)
        m_source->stop();
}

QString CaptureEngine::start()
{
    m_source = new QAudioSource(m_device, m_format, this);
    // bytesForDuration() takes microseconds: 10 ms is 10000 us, which is 160 frames or 320 bytes
    // at 16 kHz mono 16-bit.
    m_source->setBufferSize(m_format.bytesForDuration(fragmentMs * 1000));
    connect(m_source, &QAudioSource::stateChanged, this, &CaptureEngine::onStateChanged);
    m_sinceStart.start();
    QIODevice* input = m_source->start();
    if (!input || m_source->error() != QAudio::NoError) {
        const QString reason = audioErrorText(m_source->error());
        m_source->stop();
        // A null device can come with NoError, whose text is empty. Returning that would tell the
        // caller that the start succeeded, so the open error's text stands in.
        return reason.isEmpty() ? audioErrorText(QAudio::OpenError) : reason;
    }
    m_input = input;
    connect(input, &QIODevice::readyRead, this, &CaptureEngine::drain);
    // The mute is counted in bytes of whole frames, so it ends on a frame boundary: 100 ms at 16
    // kHz mono 16-bit is 3200 bytes.
    m_muteBytesLeft = m_leadingMuteMs > 0 ? m_format.bytesForDuration(qint64(m_leadingMuteMs) * 1000) : 0;
    m_stallWatch = new QTimer(this);
    m_stallWatch->setInterval(stallCheckMs);
    connect(m_stallWatch, &QTimer::timeout, this, &CaptureEngine::checkStall);
    m_stallWatch->start();
    return {};
}

void CaptureEngine::checkStall()
{
    // The clock is invalid until the first block, so a stream that never delivered is left to the
    // check in stop(). With a tick every 250 ms, a stall is noticed up to about a quarter second
    // after the limit.
    if (!m_sinceBuffer.isValid() || m_sinceBuffer.elapsed() < kStallLimitMs || !m_failure.isEmpty())
        return;
    m_stallWatch->stop();
    // Set before the signal, so that a stop() called in response already returns this failure.
    m_failure = QStringLiteral("The microphone stopped sending audio");
    qCWarning(lcCapture) << "No audio for" << m_sinceBuffer.elapsed() << "ms after the stream had started";
    emit stalled();
}

void CaptureEngine::muteLeading(char* data, qint64 bytes)
{
    // The mute may end inside a block: with 1200 bytes left and a block of 2000, only the first
    // 1200 are overwritten. Unsigned 8-bit audio has its zero level at 0x80, not 0.
    const qint64 n = std::min(bytes, m_muteBytesLeft);
    const bool unsignedSilence = m_capture && m_capture->sample == CaptureFormat::Sample::uint8;
    std::memset(data, unsignedSilence ? 0x80 : 0, size_t(n));
    m_muteBytesLeft -= n;
}

void CaptureEngine::drain()
{
    if (!m_input)
        return;
    for (;;) {
        // The stream's read takes whatever PulseAudio holds, up to the buffer's size.
        m_buffer.resize(16384);
        // A full buffer may mean that more is waiting, so the loop reads again; a short read ends
        // it.
        const qint64 n = m_input->read(m_buffer.data(), m_buffer.size());
        if (n <= 0)
            break;
        // Done before measuring and writing, so that the level meter and the file both get the
        // silence.
        if (m_muteBytesLeft > 0)
            muteLeading(m_buffer.data(), n);
        // Once a failure is recorded the stall clock is left alone, but blocks that still arrive
        // are written below.
        if (m_failure.isEmpty())
            m_sinceBuffer.start();
        if (m_capture) {
            AudioLevel window;
            const qint64 frames = n / std::max(1, m_format.bytesPerFrame());
            if (m_levels.add(measureLevel(m_buffer.constData(), n, *m_capture), frames, &window))
                emit levelMeasured(window);
        }
        m_writer->append(m_buffer.constData(), n);
        if (n < m_buffer.size())
            break;
    }
}

void CaptureEngine::onStateChanged()
{
    // An underrun is only a gap in the stream and does not fail the recording.
    if (!m_source || m_source->error() == QAudio::NoError || m_source->error() == QAudio::UnderrunError)
        return;
    // The first failure is kept, as later errors are often just its consequences.
    if (m_failure.isEmpty()) {
        m_failure = audioErrorText(m_source->error());
        qCWarning(lcCapture) << "Microphone stream failed:" << m_failure;
    }
}

Expected<RecordingWriter::Result, RecorderFailure> CaptureEngine::stop()
{
    // The remaining samples must be read before the source stops, because its device is of no use
    // afterwards.
    drain();
    if (m_stallWatch)
        m_stallWatch->stop();
    if (m_source) {
        // Disconnected first, so that the state change caused by this stop cannot be recorded as a
        // microphone failure.
        disconnect(m_source, nullptr, this, nullptr);
        m_source->stop();
    }
    m_input = nullptr;
    // The writer finishes before the failure checks, so the files are completed even when an error
    // is returned.
    const RecordingWriter::Result result = m_writer->finish();
    if (!m_failure.isEmpty())
        return unexpected(RecorderFailure::platform(m_failure));
    // An empty recording shorter than 1500 ms, counted from start(), is an ordinary result with
    // zero frames: the stream may not have had time to deliver.
    if (result.frames == 0 && m_sinceStart.elapsed() >= noAudioLimitMs)
        return unexpected(RecorderFailure::platform(QStringLiteral("The microphone delivered no audio")));
    return result;
}

} // namespace dictra
