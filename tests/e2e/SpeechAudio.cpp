// SPDX-License-Identifier: MIT
#include "SpeechAudio.h"

#include <QTemporaryFile>
#include <algorithm>
#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace dictra::e2e {
namespace {

// Decides whether a recording carries the speech that was played, by comparing loudness over time
// instead of single samples. FFmpeg decodes each file to mono floats at its own rate, which become
// one decibel value per 20 ms window. The played sentence, trimmed to its loud span, is slid over
// the recording to find the best correlation, and then the lengths are compared. Failures travel
// as text in the problem fields. A separate helper cuts the uploaded file out of a raw multipart
// body.
constexpr double kWindowSeconds = 0.02;
// Quieter windows are raised to this value, so that digital silence does not outweigh the speech
// in the correlation.
constexpr double kFloorDb = -70;
constexpr double kLoudBelowPeakDb = 30; // a window this far below the peak is a pause
constexpr double kSilenceDb = -45;      // a recording whose peak is below this holds no speech
constexpr double kMinCorrelation = 0.6;
// Recorded length over played length: for 2.0 s of played speech, 1.6 s to 2.5 s is accepted.
constexpr double kMinDurationRatio = 0.8;
constexpr double kMaxDurationRatio = 1.25;

struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

float sampleAt(const AVFrame& frame, int channel, int index)
{
    const auto format = AVSampleFormat(frame.format);
    const int channels = frame.ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(format);
    const uint8_t* plane = frame.extended_data[planar ? channel : 0];
    // Planar audio has one plane per channel; interleaved audio has all channels in plane 0, so
    // sample 3 of channel 1 in stereo is at 3 * 2 + 1 = 7.
    const int at = planar ? index : index * channels + channel;
    // The packed equivalent lets planar and interleaved variants share one case.
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_FLT:
        return reinterpret_cast<const float*>(plane)[at];
    case AV_SAMPLE_FMT_DBL:
        return float(reinterpret_cast<const double*>(plane)[at]);
    case AV_SAMPLE_FMT_S16:
        return float(reinterpret_cast<const int16_t*>(plane)[at]) / 32768.0f;
    case AV_SAMPLE_FMT_S32:
        return float(double(reinterpret_cast<const int32_t*>(plane)[at]) / 2147483648.0);
    case AV_SAMPLE_FMT_U8:
        // Unsigned 8-bit audio has its zero at 128: 0 becomes -1 and 128 becomes 0.
        return (float(plane[at]) - 128.0f) / 128.0f;
    default:
        return 0;
    }
}

// Averages the channels instead of adding them, so the level does not grow with the channel count
// and mono can be compared with stereo.
void appendMono(const AVFrame& frame, std::vector<float>& out)
{
    const int channels = std::max(1, frame.ch_layout.nb_channels);
    for (int i = 0; i < frame.nb_samples; ++i) {
        float sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += sampleAt(frame, c, i);
        out.push_back(sum / float(channels));
    }
}

std::vector<double> envelopeDb(const DecodedAudio& audio)
{
    // Windows are equal in time, not in samples, so files of different rates line up: 320 samples
    // at 16000 Hz, 960 at 48000 Hz. The minimum of 1 keeps the loop advancing when the rate is 0.
    // A partial window at the end is dropped.
    const auto window = std::max<std::size_t>(1, std::size_t(audio.sampleRate * kWindowSeconds));
    std::vector<double> out;
    for (std::size_t start = 0; start + window <= audio.samples.size(); start += window) {
        double energy = 0;
        for (std::size_t i = start; i < start + window; ++i)
            energy += double(audio.samples[i]) * audio.samples[i];
        // A mean square of 0.01 gives -20 dB. The 1e-12 avoids the logarithm of zero: pure silence
        // gives -120, raised to -70.
        out.push_back(std::max(kFloorDb, 10 * std::log10(energy / double(window) + 1e-12)));
    }
    return out;
}

struct Span {
    std::size_t first = 0;
    std::size_t last = 0; // inclusive
    double peak = kFloorDb;
    bool empty = true;
};

// Trims only the quiet ends; pauses inside the sentence stay in the span. The threshold follows
// the envelope's own peak, so any envelope with at least one window yields a span, even a silent
// one.
Span loudSpan(const std::vector<double>& envelope)
{
    Span span;
    for (double db : envelope)
        span.peak = std::max(span.peak, db);
    const double threshold = span.peak - kLoudBelowPeakDb;
    for (std::size_t i = 0; i < envelope.size(); ++i) {
        if (envelope[i] < threshold)
            continue;
        if (span.empty)
            span.first = i;
        span.last = i;
        span.empty = false;
    }
    return span;
}

// Subtracting the means removes a constant level difference, so a recording that is evenly 12 dB
// quieter still correlates fully. n must be at least 1.
double pearson(const double* a, const double* b, std::size_t n)
{
    double ma = 0;
    double mb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= double(n);
    mb /= double(n);
    double sab = 0;
    double saa = 0;
    double sbb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    // A flat series has no variation to compare; 0 avoids dividing by zero and counts as no match.
    return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0;
}

} // namespace

DecodedAudio decodeAudioFile(const QString& path)
{
    DecodedAudio audio;
    av_log_set_level(AV_LOG_ERROR);
    AVFormatContext* raw = nullptr;
    const QByteArray name = path.toLocal8Bit();
    if (avformat_open_input(&raw, name.constData(), nullptr, nullptr) != 0) {
        audio.problem = QStringLiteral("cannot open %1").arg(path);
        return audio;
    }
    const std::unique_ptr<AVFormatContext, InputCloser> input(raw);
    const AVCodec* decoder = nullptr;
    // Also selects the decoder for the chosen stream; a negative index means there is no usable
    // audio.
    const int stream = avformat_find_stream_info(input.get(), nullptr) >= 0
                           ? av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0)
                           : -1;
    if (stream < 0 || !decoder) {
        audio.problem = QStringLiteral("no audio stream in %1").arg(path);
        return audio;
    }
    const std::unique_ptr<AVCodecContext, CodecFreer> codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), input->streams[stream]->codecpar) < 0 ||
        avcodec_open2(codec.get(), decoder, nullptr) < 0) {
        audio.problem = QStringLiteral("cannot open the decoder for %1").arg(path);
        return audio;
    }
    audio.sampleRate = codec->sample_rate;
    const std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    const std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    const auto drain = [&] {
        // One packet can yield several frames or none. Taking them all leaves the decoder ready
        // for the next packet.
        while (avcodec_receive_frame(codec.get(), frame.get()) == 0) {
            appendMono(*frame, audio.samples);
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(input.get(), packet.get()) == 0) {
        if (packet->stream_index == stream && avcodec_send_packet(codec.get(), packet.get()) == 0)
            drain();
        av_packet_unref(packet.get());
    }
    // A null packet tells the decoder that the input has ended, so it releases the frames it still
    // holds; without it the end of the audio could be missing.
    avcodec_send_packet(codec.get(), nullptr);
    drain();
    if (audio.samples.empty())
        audio.problem = QStringLiteral("no samples decoded from %1").arg(path);
    return audio;
}

// The temporary file must outlive the decoding, which reads it by path; it is removed on return.
DecodedAudio decodeAudio(const QByteArray& bytes)
{
    QTemporaryFile file;
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush()) {
        DecodedAudio audio;
        audio.problem = QStringLiteral("cannot write a temporary file");
        return audio;
    }
    return decodeAudioFile(file.fileName());
}

QString SpeechMatch::describe() const
{
    // The problem text goes in last, so a percent marker inside a file name is not replaced by a
    // later value.
    return QStringLiteral("played speech %1 s, recorded speech %2 s at %3 s, recorded peak %4 dBFS, envelope "
                          "correlation %5%6")
        .arg(playedSpeechSeconds, 0, 'f', 2)
        .arg(recordedSpeechSeconds, 0, 'f', 2)
        .arg(offsetSeconds, 0, 'f', 2)
        .arg(recordedPeakDb, 0, 'f', 1)
        .arg(correlation, 0, 'f', 2)
        .arg(problem.isEmpty() ? QString() : QStringLiteral(": ") + problem);
}

// Fields are filled as they become known, so describe() can show the measurements made before a
// failure. A problem with the played file is reported ahead of one with the recording.
SpeechMatch matchSpeech(const DecodedAudio& played, const DecodedAudio& recorded)
{
    SpeechMatch match;
    if (!played.problem.isEmpty() || !recorded.problem.isEmpty()) {
        match.problem = played.problem.isEmpty() ? recorded.problem : played.problem;
        return match;
    }
    const std::vector<double> p = envelopeDb(played);
    const std::vector<double> r = envelopeDb(recorded);
    const Span ps = loudSpan(p);
    const Span rs = loudSpan(r);
    match.recordedPeakDb = rs.peak;
    if (ps.empty) {
        match.problem = QStringLiteral("the played file is silent");
        return match;
    }
    match.playedSpeechSeconds = double(ps.last - ps.first + 1) * kWindowSeconds;
    // The peak check is needed because loudSpan() finds a span in background noise too.
    if (rs.empty || rs.peak < kSilenceDb) {
        match.problem = QStringLiteral("the recording is silent");
        return match;
    }
    match.recordedSpeechSeconds = double(rs.last - rs.first + 1) * kWindowSeconds;

    // The played sentence, slid over the recording; at least three quarters of it must overlap.
    const std::vector<double> sentence(p.begin() + std::ptrdiff_t(ps.first), p.begin() + std::ptrdiff_t(ps.last) + 1);
    // Signed, because offsets go below zero. A sentence of 100 windows needs an overlap of 75.
    const auto n = std::ptrdiff_t(sentence.size());
    const std::ptrdiff_t minOverlap = std::max<std::ptrdiff_t>(1, n * 3 / 4);
    // The lowest possible correlation; it stays, and fails the check below, when no offset gives
    // enough overlap.
    match.correlation = -1;
    // The offset is where the sentence's first window falls in the recording; a negative one means
    // the recording began late. With 100 sentence windows and 150 recorded ones it runs from -25
    // to 75, each end overlapping by 75.
    for (std::ptrdiff_t offset = minOverlap - n; offset <= std::ptrdiff_t(r.size()) - minOverlap; ++offset) {
        const std::ptrdiff_t from = std::max<std::ptrdiff_t>(0, -offset);
        const std::ptrdiff_t to = std::min<std::ptrdiff_t>(n, std::ptrdiff_t(r.size()) - offset);
        // Reached when the recording itself is shorter than the required overlap.
        if (to - from < minOverlap)
            continue;
        const double c = pearson(sentence.data() + from, r.data() + offset + from, std::size_t(to - from));
        if (c > match.correlation) {
            match.correlation = c;
            match.offsetSeconds = double(offset) * kWindowSeconds;
        }
    }
    // The correlation can pass with up to a quarter of the sentence outside the recording, so the
    // length is checked as well: 1.5 s recorded of 2.0 s played gives 0.75 and fails.
    const double ratio = match.recordedSpeechSeconds / match.playedSpeechSeconds;
    if (match.correlation < kMinCorrelation)
        match.problem = QStringLiteral("the recording does not follow the played speech");
    else if (ratio < kMinDurationRatio || ratio > kMaxDurationRatio)
        match.problem = QStringLiteral("the recorded speech lasts %1 times the played one").arg(ratio, 0, 'f', 2);
    return match;
}

QByteArray multipartFile(const QByteArray& body)
{
    // The body opens with the delimiter line ("--boundary"), which also ends every part.
    const qsizetype firstLineEnd = body.indexOf("\r\n");
    const qsizetype part = body.indexOf("name=\"file\"");
    // The blank line ends the part's headers; its four bytes are skipped to reach the content.
    const qsizetype start = part < 0 ? -1 : body.indexOf("\r\n\r\n", part);
    if (firstLineEnd <= 2 || !body.startsWith("--") || start < 0)
        return {};
    // The line break before the closing delimiter belongs to the delimiter, not to the file. With
    // start 80 and end 200, the content is the 116 bytes from 84 to 199.
    const QByteArray delimiter = "\r\n" + body.left(firstLineEnd);
    const qsizetype end = body.indexOf(delimiter, start + 4);
    return end < 0 ? QByteArray() : body.mid(start + 4, end - start - 4);
}

} // namespace dictra::e2e
