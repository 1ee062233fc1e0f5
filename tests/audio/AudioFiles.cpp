// SPDX-License-Identifier: MIT
#include "AudioFiles.h"

#include "audio/codec/FfmpegHandles.h"

#include <QFile>
#include <cmath>
#include <sndfile.h>
#include <sys/stat.h>
#include <vector>

namespace dictra::test {

// Measures audio files for the tests. A WAV is read to its end with libsndfile for its header
// facts and loudness; an M4A is decoded with FFmpeg, so that the duration its container states can
// be compared with the samples that really come out. The functions share no state, and a file that
// cannot be opened gives an empty result, or -1 for the permission bits.
std::optional<WavFacts> readWav(const QString& path)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!f)
        return std::nullopt;
    WavFacts facts;
    facts.sampleRate = info.samplerate;
    facts.channels = info.channels;
    facts.format = info.format;
    facts.frames = info.frames;
    std::vector<short> block(4096);
    double sum = 0;
    qint64 n = 0;
    for (;;) {
        const sf_count_t got = sf_read_short(f, block.data(), sf_count_t(block.size()));
        if (got <= 0)
            break;
        // sf_read_short counts single samples, not frames, so the RMS is taken over all channels
        // together.
        for (sf_count_t i = 0; i < got; ++i)
            sum += double(block[size_t(i)]) * block[size_t(i)];
        n += got;
    }
    sf_close(f);
    facts.rms = n ? std::sqrt(sum / double(n)) : 0;
    return facts;
}

std::optional<M4aFacts> probeM4a(const QString& path)
{
    ffmpeg::silenceLogging();
    AVFormatContext* raw = nullptr;
    // On failure avformat_open_input leaves nothing to free, so the handle takes ownership only
    // after success.
    if (avformat_open_input(&raw, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    ffmpeg::InputPtr input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return std::nullopt;
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (index < 0 || !codec)
        return std::nullopt;
    const AVCodecParameters* par = input->streams[index]->codecpar;
    M4aFacts facts;
    facts.codec = QString::fromLatin1(avcodec_get_name(par->codec_id));
    facts.profile = par->profile;
    facts.sampleRate = par->sample_rate;
    facts.channels = par->ch_layout.nb_channels;

    ffmpeg::CodecContextPtr dec(avcodec_alloc_context3(codec));
    if (avcodec_parameters_to_context(dec.get(), par) < 0 || avcodec_open2(dec.get(), codec, nullptr) < 0)
        return std::nullopt;
    ffmpeg::PacketPtr pkt(av_packet_alloc());
    ffmpeg::FramePtr frame(av_frame_alloc());
    qint64 samples = 0;
    // One packet can yield no frame or several, so this takes frames until the decoder has none
    // ready.
    auto drain = [&] {
        while (avcodec_receive_frame(dec.get(), frame.get()) == 0) {
            samples += frame->nb_samples;
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(input.get(), pkt.get()) >= 0) {
        if (pkt->stream_index == index)
            avcodec_send_packet(dec.get(), pkt.get());
        av_packet_unref(pkt.get());
        drain();
    }
    // An empty packet tells the decoder that the input has ended, which makes it release the
    // frames it still holds. Without this step decodedSeconds could come out short.
    avcodec_send_packet(dec.get(), nullptr);
    drain();
    facts.decodedSeconds = facts.sampleRate ? double(samples) / facts.sampleRate : 0;
    const AVStream* stream = input->streams[index];
    // The track counts in its own time base: 32000 units of 1/16000 s are 2 s. If the track states
    // no duration, the container's is used, which counts in units of AV_TIME_BASE.
    facts.seconds = stream->duration > 0 ? double(stream->duration) * av_q2d(stream->time_base)
                                         : double(input->duration) / AV_TIME_BASE;
    return facts;
}

int modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

} // namespace dictra::test
