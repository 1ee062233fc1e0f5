// SPDX-License-Identifier: MIT
#include "FileDecoder.h"

#include "FfmpegHandles.h"
#include "core/UniqueFd.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace dictra {

namespace {

// Decodes the best audio stream of a media file to 16 kHz mono 16-bit samples and hands them to a
// sink block by block. FFmpeg reads through callbacks on a descriptor that is opened and checked
// here first, not through a path. Each packet goes to the decoder, its frames to the resampler,
// and the result to the sink, which can cancel by returning false. At the end the decoder is
// drained before the resampler, as its last frames still have to pass through it. The owners are
// declared in dependency order, so the demuxer is destroyed before the I/O context and descriptor
// it reads from.
constexpr int kTargetRate = 16000;
constexpr int kIoBufferSize = 64 * 1024;

using codec::DecodeResult;

DecodeResult failure(QString reason)
{
    DecodeResult result;
    result.failure = DecodeResult::Failure::unreadable;
    result.reason = std::move(reason);
    return result;
}

int readPacket(void* opaque, uint8_t* buffer, int size)
{
    const int fd = *static_cast<int*>(opaque);
    for (;;) {
        const ssize_t got = ::read(fd, buffer, static_cast<size_t>(size));
        if (got > 0)
            return static_cast<int>(got);
        // FFmpeg expects the end of the file as AVERROR_EOF, not as a count of 0.
        if (got == 0)
            return AVERROR_EOF;
        // A read interrupted by a signal is tried again; other errors go to FFmpeg as negative
        // codes.
        if (errno != EINTR)
            return AVERROR(errno);
    }
}

int64_t seekFile(void* opaque, int64_t offset, int whence)
{
    const int fd = *static_cast<int*>(opaque);
    // With AVSEEK_SIZE FFmpeg asks for the file's size and the position must not move.
    if (whence == AVSEEK_SIZE) {
        struct stat info {};
        return ::fstat(fd, &info) == 0 ? info.st_size : AVERROR(errno);
    }
    // AVSEEK_FORCE is FFmpeg's own flag and means nothing to lseek, so it is masked out.
    const off_t at = ::lseek(fd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

struct IoContextDeleter {
    void operator()(AVIOContext* io) const
    {
        // FFmpeg may have replaced the buffer since it was allocated, so the context's current one
        // is freed; avio_context_free does not free it.
        if (io)
            av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

} // namespace

DecodeResult decodeToMono16k(const QString& path, const codec::SampleSink& sink)
{
    ffmpeg::silenceLogging();
    const QString name = QFileInfo(path).fileName();
    // O_NOFOLLOW makes a symbolic link fail with ELOOP, which gets its own message below.
    // O_NONBLOCK keeps the open from hanging on a FIFO, which the S_ISREG check then rejects.
    UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        // Saved at once, because building the message may change errno.
        const int error = errno;
        if (error == ELOOP)
            return failure(
                QStringLiteral("The file \"%1\" is a symbolic link; choose the file it points to").arg(name));
        return failure(QStringLiteral("The file \"%1\" could not be opened: %2")
                           .arg(name, QString::fromLocal8Bit(std::strerror(error))));
    }
    struct stat info {};
    // Checks the open descriptor, not the path, so the answer concerns the very file that will be
    // read.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return failure(QStringLiteral("\"%1\" is not a regular file").arg(name));
    if (info.st_size == 0)
        return failure(QStringLiteral("The file \"%1\" is empty").arg(name));

    // The callbacks get this variable's address, so it must outlive `io`.
    int rawFd = fd.get();
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (!buffer)
        return failure(QStringLiteral("Out of memory"));
    std::unique_ptr<AVIOContext, IoContextDeleter> io(
        avio_alloc_context(buffer, kIoBufferSize, 0, &rawFd, &readPacket, nullptr, &seekFile));
    if (!io) {
        // The context takes over the buffer only when its allocation succeeds; until then it is
        // freed by hand.
        av_free(buffer);
        return failure(QStringLiteral("Out of memory"));
    }
    const QString unreadable =
        QStringLiteral("The file \"%1\" holds no audio that can be read (not an audio or video file, or damaged)")
            .arg(name);
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        return failure(QStringLiteral("Out of memory"));
    raw->pb = io.get();
    // Tells FFmpeg that the caller owns pb, so closing the input leaves it for `io` to free.
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_open_input(&raw, nullptr, nullptr, nullptr) < 0)
        return failure(unreadable); // frees raw
    // Wrapped only after a successful open, since a failed one has already freed the context.
    ffmpeg::InputPtr input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return failure(unreadable);
    const AVCodec* decoderCodec = nullptr;
    const int streamIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoderCodec, 0);
    if (streamIndex < 0 || !decoderCodec)
        return failure(QStringLiteral("The file \"%1\" has no audio track that can be read").arg(name));
    const AVCodecParameters* params = input->streams[streamIndex]->codecpar;
    ffmpeg::CodecContextPtr decoder(avcodec_alloc_context3(decoderCodec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), params) < 0 ||
        avcodec_open2(decoder.get(), decoderCodec, nullptr) < 0 || decoder->sample_rate <= 0 ||
        decoder->ch_layout.nb_channels <= 0)
        return failure(unreadable);

    AVChannelLayout mono{};
    av_channel_layout_default(&mono, 1);
    SwrContext* swrRaw = nullptr;
    int rc = swr_alloc_set_opts2(&swrRaw, &mono, AV_SAMPLE_FMT_S16, kTargetRate, &decoder->ch_layout,
                                 decoder->sample_fmt, decoder->sample_rate, 0, nullptr);
    ffmpeg::SwrPtr resampler(swrRaw);
    if (rc < 0 || swr_init(resampler.get()) < 0)
        return failure(unreadable);

    DecodeResult result;
    ffmpeg::PacketPtr packet(av_packet_alloc());
    ffmpeg::FramePtr frame(av_frame_alloc());
    std::vector<int16_t> converted;
    bool cancelled = false;
    // Returns false both for a resampling error and for a sink that stops; `cancelled` tells the
    // two apart. A null frame drains the resampler.
    auto convert = [&](const AVFrame* f) -> bool {
        const int produced = ffmpeg::resampleInto(resampler.get(), f, converted);
        if (produced < 0)
            return false;
        // Counted before the sink is asked, so a block it refuses is included in the total.
        result.samples += produced;
        if (produced > 0 && !sink(converted.data(), produced)) {
            cancelled = true;
            return false;
        }
        return true;
    };
    auto receiveAll = [&]() -> bool { return ffmpeg::receiveFrames(decoder.get(), frame.get(), convert) == 0; };
    // The result keeps the sample count reached so far, and a cancellation carries no reason.
    auto stopped = [&](const QString& reason) {
        if (cancelled) {
            result.failure = DecodeResult::Failure::cancelled;
            return result;
        }
        result.failure = DecodeResult::Failure::unreadable;
        result.reason = reason;
        return result;
    };
    for (;;) {
        rc = av_read_frame(input.get(), packet.get());
        if (rc == AVERROR_EOF)
            break;
        if (rc < 0) {
            // A damaged tail: what was decoded so far stands when there is some.
            if (result.samples > 0)
                break;
            return stopped(unreadable);
        }
        if (packet->stream_index != streamIndex) {
            // Packets of other streams, such as video, must still be released before the packet is
            // reused.
            av_packet_unref(packet.get());
            continue;
        }
        rc = avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
        // A damaged packet is skipped, as players do.
        if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA)
            return stopped(QStringLiteral("Decoding the audio of \"%1\" failed: %2").arg(name, ffmpeg::errorText(rc)));
        // Only a cancellation ends the loop here; after a decoding or resampling error it goes on
        // with the next packet.
        if (!receiveAll() && cancelled)
            return stopped({});
    }
    // A null packet marks the end of input, so the decoder releases the frames it was holding
    // back. convert(nullptr) then fetches the resampler's tail.
    avcodec_send_packet(decoder.get(), nullptr);
    if ((!receiveAll() || !convert(nullptr)) && cancelled)
        return stopped({});
    // The file was read to its end or to a damaged tail, yet no sample came out; this counts as
    // unreadable, not as an empty success.
    if (result.samples == 0)
        return stopped(QStringLiteral("The file \"%1\" holds no sound").arg(name));
    return result;
}

} // namespace dictra
