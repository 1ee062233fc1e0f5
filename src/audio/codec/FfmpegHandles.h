// SPDX-License-Identifier: MIT
#pragma once

// Owning handles for the FFmpeg objects the audio code uses.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

#include <QString>
#include <memory>
#include <mutex>
#include <vector>

namespace dictra::ffmpeg {

struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwrDeleter {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
// A demuxer opened with avformat_open_input.
struct InputDeleter {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
// A muxer: the context and, when open, its output file.
struct OutputDeleter {
    void operator()(AVFormatContext* f) const
    {
        if (f->pb && !(f->oformat->flags & AVFMT_NOFILE))
            avio_closep(&f->pb);
        avformat_free_context(f);
    }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;
using InputPtr = std::unique_ptr<AVFormatContext, InputDeleter>;
using OutputPtr = std::unique_ptr<AVFormatContext, OutputDeleter>;

// FFmpeg's text for an error code.
inline QString errorText(int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromLocal8Bit(buffer);
}

// Converts one decoded frame (nullptr: what the resampler still holds at the end) into buffer,
// grown as needed: the number of samples produced, or FFmpeg's negative error code.
template <typename Sample> int resampleInto(SwrContext* resampler, const AVFrame* frame, std::vector<Sample>& buffer)
{
    const int inSamples = frame ? frame->nb_samples : 0;
    const int capacity = swr_get_out_samples(resampler, inSamples);
    if (capacity <= 0)
        return 0;
    buffer.resize(static_cast<size_t>(capacity));
    uint8_t* out[] = {reinterpret_cast<uint8_t*>(buffer.data())};
    return swr_convert(resampler, out, capacity, frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                       inSamples);
}

// Hands every frame the decoder has ready to take (which returns false to stop), unreferencing
// each after it: 0 once the decoder wants more input or has ended, FFmpeg's negative error code
// when decoding failed, 1 when take stopped.
template <typename Take> int receiveFrames(AVCodecContext* decoder, AVFrame* frame, Take&& take)
{
    for (;;) {
        const int r = avcodec_receive_frame(decoder, frame);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return 0;
        if (r < 0)
            return r;
        const bool ok = take(frame);
        av_frame_unref(frame);
        if (!ok)
            return 1;
    }
}

// Keeps FFmpeg's own console messages (encoder statistics and the like) quiet. Idempotent.
inline void silenceLogging()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

} // namespace dictra::ffmpeg
