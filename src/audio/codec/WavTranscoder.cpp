// SPDX-License-Identifier: MIT
#include "WavTranscoder.h"

#include "AacEncoder.h"
#include "FfmpegHandles.h"
#include "core/RecordingFile.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <QFile>
#include <QFileInfo>
#include <vector>

namespace dictra {

namespace {

// Turns a WAV file into mono 16 kHz AAC in one pass: packets are read, decoded, resampled to float
// and handed to the encoder. The decoder and resampler are set up before the encoder is created,
// so an unsuitable input is refused before the output path is used. Each failure returns a reason
// and a count of 0. At the end the decoder, the resampler and the encoder are drained in that
// order, because each may still hold samples for the next.
constexpr int targetRate = 16000;

using codec::TranscodeResult;

TranscodeResult compressionFailed(QString reason)
{
    return {TranscodeResult::Failure::compression, std::move(reason), 0};
}

TranscodeResult notExportable()
{
    return compressionFailed(QStringLiteral("Audio file is not exportable"));
}

} // namespace

TranscodeResult transcodeWavToM4A(const QString& wavPath, const QString& m4aPath)
{
    ffmpeg::silenceLogging();

    // Opened as every recording is (never blocking on a FIFO, never through a link, a regular
    // file only); a file that cannot be read is reported with the reason.
    const Expected<UniqueFd, QString> file = recordingfile::openForReading(wavPath);
    if (!file)
        return {
            TranscodeResult::Failure::unreadable,
            QStringLiteral("The file \"%1\" could not be opened: %2").arg(QFileInfo(wavPath).fileName(), file.error()),
            0};

    const AVInputFormat* wavFormat = av_find_input_format("wav");
    AVFormatContext* raw = nullptr;
    // FFmpeg reads the file just checked, through its descriptor: what lies at the path now
    // does not matter.
    const QByteArray url = "file:/proc/self/fd/" + QByteArray::number(file.value().get());
    if (avformat_open_input(&raw, url.constData(), wavFormat, nullptr) < 0)
        return notExportable();
    // A failed open leaves nothing to free, so the handle takes ownership only once the open has
    // succeeded.
    ffmpeg::InputPtr input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return notExportable();
    const AVCodec* decoderCodec = nullptr;
    const int streamIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoderCodec, 0);
    if (streamIndex < 0 || !decoderCodec)
        return notExportable();
    const AVCodecParameters* params = input->streams[streamIndex]->codecpar;
    // The resampler below needs a positive rate and at least one channel, so a header without them
    // ends here.
    if (params->sample_rate <= 0 || params->ch_layout.nb_channels <= 0)
        return notExportable();

    ffmpeg::CodecContextPtr decoder(avcodec_alloc_context3(decoderCodec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), params) < 0 ||
        avcodec_open2(decoder.get(), decoderCodec, nullptr) < 0)
        return notExportable();

    AVChannelLayout mono{};
    av_channel_layout_default(&mono, 1);
    SwrContext* swrRaw = nullptr;
    int rc = swr_alloc_set_opts2(&swrRaw, &mono, AV_SAMPLE_FMT_FLT, targetRate, &decoder->ch_layout,
                                 decoder->sample_fmt, decoder->sample_rate, 0, nullptr);
    // Owned before rc is checked, so the context is freed on the error return too.
    ffmpeg::SwrPtr resampler(swrRaw);
    if (rc < 0 || (rc = swr_init(resampler.get())) < 0)
        return notExportable();

    Expected<std::unique_ptr<AacEncoder>, RecorderFailure> created = AacEncoder::create(m4aPath, targetRate);
    if (!created)
        return compressionFailed(QStringLiteral("Could not create export session"));
    std::unique_ptr<AacEncoder> encoder = std::move(created).value();
    QString error; // why the decoding or encoding below stopped

    ffmpeg::PacketPtr packet(av_packet_alloc());
    ffmpeg::FramePtr frame(av_frame_alloc());
    std::vector<float> converted;
    auto failed = [](const QString& reason) { return compressionFailed(reason); };
    // Returns false with the reason in error. A null frame asks the resampler for the samples it
    // still holds.
    auto convertAndEncode = [&](const AVFrame* f) -> bool {
        const int produced = ffmpeg::resampleInto(resampler.get(), f, converted);
        if (produced < 0) {
            error = ffmpeg::errorText(produced);
            return false;
        }
        if (!encoder->write(converted.data(), produced)) {
            error = encoder->errorString();
            return false;
        }
        return true;
    };
    // Zero means the decoder has no more frames for now. A negative result is a decoding error; a
    // positive one also stops, but keeps the reason convertAndEncode() set.
    auto receiveAll = [&]() -> bool {
        const int r = ffmpeg::receiveFrames(decoder.get(), frame.get(), convertAndEncode);
        if (r < 0)
            error = QStringLiteral("Decoding the audio failed: ") + ffmpeg::errorText(r);
        return r == 0;
    };

    for (;;) {
        rc = av_read_frame(input.get(), packet.get());
        if (rc == AVERROR_EOF)
            break;
        if (rc < 0)
            return failed(QStringLiteral("Reading the audio failed: ") + ffmpeg::errorText(rc));
        // Packets of other streams, a cover picture for instance, are released before the next
        // read reuses the packet.
        if (packet->stream_index != streamIndex) {
            av_packet_unref(packet.get());
            continue;
        }
        rc = avcodec_send_packet(decoder.get(), packet.get());
        // The decoder keeps its own reference to the data, so the packet is released here, before
        // any return.
        av_packet_unref(packet.get());
        if (rc < 0 && rc != AVERROR(EAGAIN))
            return failed(QStringLiteral("Decoding the audio failed: ") + ffmpeg::errorText(rc));
        if (!receiveAll())
            return failed(error);
    }
    // A null packet tells the decoder that the input has ended, so it gives out the frames it held
    // back.
    avcodec_send_packet(decoder.get(), nullptr);
    // The resampler is drained only after the decoder's last frames have gone through it; the
    // other order would cut off the end.
    if (!receiveAll() || !convertAndEncode(nullptr))
        return failed(error);
    // The sample count is read only after finish() has succeeded.
    if (!encoder->finish())
        return failed(encoder->errorString());
    return {TranscodeResult::Failure::none, {}, encoder->samplesWritten()};
}

} // namespace dictra
