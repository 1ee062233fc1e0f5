#include "RecordingWriter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <QFile>
#include <QLoggingCategory>
#include <cstring>

namespace dictra {

Q_LOGGING_CATEGORY(lcWriter, "dictra.audio.writer")

namespace {

AVSampleFormat avFormatOf(CaptureFormat::Sample sample)
{
    switch (sample) {
    case CaptureFormat::Sample::uint8:
        return AV_SAMPLE_FMT_U8;
    case CaptureFormat::Sample::int16:
        return AV_SAMPLE_FMT_S16;
    case CaptureFormat::Sample::int32:
        return AV_SAMPLE_FMT_S32;
    case CaptureFormat::Sample::float32:
        return AV_SAMPLE_FMT_FLT;
    }
    return AV_SAMPLE_FMT_S16;
}

} // namespace

std::unique_ptr<RecordingWriter> RecordingWriter::create(const QString& wavPath, const QString& twinPath,
                                                         const CaptureFormat& format, QString* error)
{
    std::unique_ptr<RecordingWriter> w(new RecordingWriter);
    w->m_format = format;
    w->m_wav = WavWriter::create(wavPath, targetSampleRate, error);
    if (!w->m_wav)
        return nullptr;

    if (!format.isTarget()) {
        AVChannelLayout in{};
        AVChannelLayout out{};
        av_channel_layout_default(&in, format.channels);
        av_channel_layout_default(&out, 1);
        SwrContext* swr = nullptr;
        int rc = swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, targetSampleRate, &in, avFormatOf(format.sample),
                                     format.sampleRate, 0, nullptr);
        w->m_resampler.reset(swr);
        if (rc >= 0)
            rc = swr_init(swr);
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        if (rc < 0) {
            if (error)
                *error = QStringLiteral("Cannot convert the microphone's format: ") + ffmpeg::errorText(rc);
            w->m_wav.reset();
            QFile::remove(wavPath);
            return nullptr;
        }
    }

    QString twinError;
    w->m_twin = AacEncoder::create(twinPath, targetSampleRate, &twinError);
    if (!w->m_twin) {
        qCWarning(lcWriter) << "No M4A twin for this recording:" << twinError;
        QFile::remove(twinPath);
    }
    return w;
}

RecordingWriter::~RecordingWriter() = default;

void RecordingWriter::append(const char* data, qint64 bytes)
{
    if (m_finished || bytes <= 0)
        return;
    if (!m_resampler) {
        // Already 16 kHz mono 16-bit. Blocks hold whole samples; a stray odd byte is carried over.
        const uint8_t* p = reinterpret_cast<const uint8_t*>(data);
        if (!m_carry.empty()) {
            m_carry.push_back(*p);
            int16_t s;
            std::memcpy(&s, m_carry.data(), sizeof s);
            m_carry.clear();
            writeTarget(&s, 1);
            ++p;
            --bytes;
        }
        const qint64 count = bytes / 2;
        if (count > 0) {
            m_converted.resize(static_cast<size_t>(count));
            std::memcpy(m_converted.data(), p, static_cast<size_t>(count) * 2);
            writeTarget(m_converted.data(), count);
        }
        if (bytes % 2)
            m_carry.push_back(p[bytes - 1]);
        return;
    }

    const int frameBytes = m_format.channels * av_get_bytes_per_sample(avFormatOf(m_format.sample));
    m_carry.insert(m_carry.end(), reinterpret_cast<const uint8_t*>(data),
                   reinterpret_cast<const uint8_t*>(data) + bytes);
    const int inFrames = static_cast<int>(m_carry.size() / static_cast<size_t>(frameBytes));
    if (inFrames == 0)
        return;
    const int capacity = swr_get_out_samples(m_resampler.get(), inFrames);
    if (capacity <= 0) {
        m_carry.erase(m_carry.begin(), m_carry.begin() + inFrames * frameBytes);
        return;
    }
    m_converted.resize(static_cast<size_t>(capacity));
    uint8_t* out[] = {reinterpret_cast<uint8_t*>(m_converted.data())};
    const uint8_t* in[] = {m_carry.data()};
    const int produced = swr_convert(m_resampler.get(), out, capacity, in, inFrames);
    m_carry.erase(m_carry.begin(), m_carry.begin() + inFrames * frameBytes);
    if (produced > 0)
        writeTarget(m_converted.data(), produced);
}

void RecordingWriter::writeTarget(const int16_t* samples, qint64 count)
{
    if (!m_wav->write(samples, count))
        return;
    m_frames.fetch_add(count, std::memory_order_acq_rel);
    if (m_twin && !m_twin->write(samples, count)) {
        qCWarning(lcWriter) << "M4A twin abandoned:" << m_twin->errorString();
        m_twin.reset();
    }
}

RecordingWriter::Result RecordingWriter::finish()
{
    Result result;
    if (m_finished)
        return result;
    if (m_resampler) {
        const int capacity = swr_get_out_samples(m_resampler.get(), 0);
        if (capacity > 0) {
            m_converted.resize(static_cast<size_t>(capacity));
            uint8_t* out[] = {reinterpret_cast<uint8_t*>(m_converted.data())};
            const int produced = swr_convert(m_resampler.get(), out, capacity, nullptr, 0);
            if (produced > 0)
                writeTarget(m_converted.data(), produced);
        }
    }
    m_finished = true;
    m_wav->close();
    result.frames = m_frames.load();
    if (m_twin) {
        result.twinComplete = m_twin->finish();
        if (!result.twinComplete)
            qCWarning(lcWriter) << "M4A twin not completed:" << m_twin->errorString();
        m_twin.reset();
    }
    return result;
}

} // namespace dictra
