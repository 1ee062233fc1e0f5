// SPDX-License-Identifier: MIT
#include "AacEncoder.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <QFile>
#include <fcntl.h>
#include <unistd.h>

namespace dictra {

namespace {

// Creates an empty file readable only by the user, so that FFmpeg's own open (which would use
// 0666 less the umask) finds it and keeps its mode.
bool createPrivateFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    ::unlink(native.constData());
    // Any earlier file of this name was unlinked just above, so O_EXCL succeeds only on a file
    // made here with mode 0600.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

// Builds the chain from encoder to muxer to file. The encoder is opened first, because the stream
// copies its parameters and the header is written from them. Each failure returns early, and the
// half-built object releases what it holds.
Expected<std::unique_ptr<AacEncoder>, RecorderFailure> AacEncoder::create(const QString& path, int sampleRate,
                                                                          int bitRate)
{
    ffmpeg::silenceLogging();
    std::unique_ptr<AacEncoder> enc(new AacEncoder);
    const auto refused = [](const QString& text) { return unexpected(RecorderFailure::platform(text)); };

    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    const AVOutputFormat* format = av_guess_format("ipod", nullptr, nullptr);
    if (!codec || !format)
        return refused(QStringLiteral("AAC encoder or M4A muxer not available"));

    enc->m_codec.reset(avcodec_alloc_context3(codec));
    if (!enc->m_codec)
        return refused(QStringLiteral("Could not allocate the AAC encoder"));
    AVCodecContext* c = enc->m_codec.get();
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = sampleRate;
    av_channel_layout_default(&c->ch_layout, 1);
    c->bit_rate = bitRate;
    c->profile = FF_PROFILE_AAC_LOW;
    c->time_base = AVRational{1, sampleRate};
    // M4A keeps the codec configuration in the file's header rather than in each packet, so the
    // encoder must supply it as global data before the header is written.
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int rc = avcodec_open2(c, codec, nullptr); rc < 0)
        return refused(QStringLiteral("Could not open the AAC encoder: ") + ffmpeg::errorText(rc));

    AVFormatContext* muxer = nullptr;
    if (int rc = avformat_alloc_output_context2(&muxer, format, nullptr, nullptr); rc < 0 || !muxer)
        return refused(QStringLiteral("Could not create the M4A muxer: ") + ffmpeg::errorText(rc));
    enc->m_muxer.reset(muxer);
    enc->m_stream = avformat_new_stream(muxer, nullptr);
    if (!enc->m_stream)
        return refused(QStringLiteral("Could not create the M4A audio track"));
    if (int rc = avcodec_parameters_from_context(enc->m_stream->codecpar, c); rc < 0)
        return refused(ffmpeg::errorText(rc));
    // Only a request: avformat_write_header may choose another time base, which is why sendFrame
    // rescales every packet.
    enc->m_stream->time_base = c->time_base;

    // Left until the codec and muxer are set up, so a failure there does not replace an existing
    // file.
    if (!createPrivateFile(path))
        return refused(QStringLiteral("Could not create ") + path);
    // The "file:" prefix keeps a colon in the path from being read as a protocol name.
    const QByteArray url = "file:" + QFile::encodeName(path);
    if (int rc = avio_open(&muxer->pb, url.constData(), AVIO_FLAG_WRITE); rc < 0)
        return refused(QStringLiteral("Could not open ") + path + QStringLiteral(": ") + ffmpeg::errorText(rc));
    if (int rc = avformat_write_header(muxer, nullptr); rc < 0)
        return refused(QStringLiteral("Could not write the M4A header: ") + ffmpeg::errorText(rc));

    enc->m_frame.reset(av_frame_alloc());
    enc->m_packet.reset(av_packet_alloc());
    if (!enc->m_frame || !enc->m_packet)
        return refused(QStringLiteral("Out of memory"));
    // frame_size is known only after avcodec_open2. Room for two frames spares small writes a
    // reallocation.
    enc->m_pending.reserve(static_cast<size_t>(c->frame_size) * 2);
    return enc;
}

AacEncoder::~AacEncoder() = default;

// Marks the encoder as failed for good and returns false, so callers can return its result
// directly. A code of 0 or more leaves out FFmpeg's error text.
bool AacEncoder::fail(const QString& what, int code)
{
    m_failed = true;
    m_error = code < 0 ? what + QStringLiteral(": ") + ffmpeg::errorText(code) : what;
    return false;
}

bool AacEncoder::write(const float* samples, qsizetype count)
{
    if (m_failed || m_finished)
        return false;
    m_pending.insert(m_pending.end(), samples, samples + count);
    m_samplesIn += count;
    return encodePending(false);
}

bool AacEncoder::write(const int16_t* samples, qsizetype count)
{
    if (m_failed || m_finished)
        return false;
    // Samples are scaled to the float range the encoder takes: -32768 becomes -1.0 and 16384
    // becomes 0.5.
    const size_t start = m_pending.size();
    m_pending.resize(start + static_cast<size_t>(count));
    for (qsizetype i = 0; i < count; ++i)
        m_pending[start + static_cast<size_t>(i)] = static_cast<float>(samples[i]) / 32768.0f;
    m_samplesIn += count;
    return encodePending(false);
}

// Cuts m_pending into frames of the encoder's size. With a frame size of 1024, 2500 samples give
// two frames and leave 452 for the next write; with all set, those 452 go out as a short last
// frame.
bool AacEncoder::encodePending(bool all)
{
    const size_t frameSize = static_cast<size_t>(m_codec->frame_size);
    size_t offset = 0;
    while (m_pending.size() - offset >= frameSize || (all && offset < m_pending.size())) {
        const size_t n = std::min(frameSize, m_pending.size() - offset);
        AVFrame* f = m_frame.get();
        // The encoder may still hold a reference to the previous buffer, so the frame lets go of
        // it and gets a new one. Unref also resets the fields, and format, sample count and
        // channel layout must be set again before av_frame_get_buffer.
        av_frame_unref(f);
        f->format = AV_SAMPLE_FMT_FLTP;
        f->sample_rate = m_codec->sample_rate;
        f->nb_samples = static_cast<int>(n);
        if (int rc = av_channel_layout_copy(&f->ch_layout, &m_codec->ch_layout); rc < 0)
            return fail(QStringLiteral("Could not set up an audio frame"), rc);
        if (int rc = av_frame_get_buffer(f, 0); rc < 0)
            return fail(QStringLiteral("Could not allocate an audio frame"), rc);
        std::copy_n(m_pending.data() + offset, n, reinterpret_cast<float*>(f->data[0]));
        // Timestamps count samples, matching the 1 / sampleRate time base: the first frames of
        // 1024 get 0, 1024 and 2048.
        f->pts = m_nextPts;
        m_nextPts += static_cast<int64_t>(n);
        offset += n;
        if (!sendFrame(f))
            return false;
    }
    // Removed once after the loop rather than per frame, which avoids shifting the remaining
    // samples each time.
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(offset));
    return true;
}

// Sends one frame and writes out every packet that is ready. A null frame tells the encoder that
// the input has ended, so it gives up the samples it still holds.
bool AacEncoder::sendFrame(const AVFrame* frame)
{
    if (int rc = avcodec_send_frame(m_codec.get(), frame); rc < 0)
        return fail(QStringLiteral("AAC encoding failed"), rc);
    for (;;) {
        const int rc = avcodec_receive_packet(m_codec.get(), m_packet.get());
        // EAGAIN means more input is needed and EOF that draining is complete; both are the normal
        // end of the loop. Emptying the encoder here also keeps the next avcodec_send_frame from
        // being refused.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0)
            return fail(QStringLiteral("AAC encoding failed"), rc);
        av_packet_rescale_ts(m_packet.get(), m_codec->time_base, m_stream->time_base);
        m_packet->stream_index = m_stream->index;
        // One track only: no interleaving needed, and av_write_frame keeps no packet queue.
        const int wrc = av_write_frame(m_muxer.get(), m_packet.get());
        av_packet_unref(m_packet.get());
        if (wrc < 0)
            return fail(QStringLiteral("Writing the M4A file failed"), wrc);
    }
}

// Completes the file, and returns true again if it is already complete. After any failure it
// returns false without writing the trailer.
bool AacEncoder::finish()
{
    if (m_finished)
        return true;
    if (m_failed)
        return false;
    // The short last frame must go in before the null frame, since the encoder accepts no input
    // once draining has begun.
    if (!encodePending(true) || !sendFrame(nullptr))
        return false;
    if (int rc = av_write_trailer(m_muxer.get()); rc < 0)
        return fail(QStringLiteral("Writing the M4A index failed"), rc);
    // Closing flushes buffered data, so a write error can still show up here and counts as a
    // failure. avio_closep also sets pb to null.
    if (int rc = avio_closep(&m_muxer->pb); rc < 0)
        return fail(QStringLiteral("Closing the M4A file failed"), rc);
    m_finished = true;
    return true;
}

} // namespace dictra
