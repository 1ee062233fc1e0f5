// SPDX-License-Identifier: MIT
// The entry point of libdictra_codec.so: hands the loader the module's functions.

#include "AacEncoder.h"
#include "FfmpegHandles.h"
#include "WavTranscoder.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace dictra {

namespace {

// Builds a constant table of plain functions and exports one C function that returns its address.
// The creating functions hand out heap objects as raw pointers, which the caller then owns, or
// return null and put the reason in `error` when that pointer is given. Both resampler creators go
// through createConverter(), which sets up libswresample and wraps it in a SwrResampler.
AVSampleFormat avFormatOf(codec::SampleType sample)
{
    switch (sample) {
    case codec::SampleType::uint8:
        return AV_SAMPLE_FMT_U8;
    case codec::SampleType::int16:
        return AV_SAMPLE_FMT_S16;
    case codec::SampleType::int32:
        return AV_SAMPLE_FMT_S32;
    case codec::SampleType::float32:
        return AV_SAMPLE_FMT_FLT;
    }
    return AV_SAMPLE_FMT_S16;
}

// libswresample converting interleaved samples to mono 16-bit at its output rate.
class SwrResampler final : public codec::Resampler {
public:
    explicit SwrResampler(ffmpeg::SwrPtr swr) : m_swr(std::move(swr)) {}

    // An upper bound that includes samples still held inside the resampler, so it can exceed what
    // convert() then returns.
    int outputCapacity(int inFrames) override { return swr_get_out_samples(m_swr.get(), inFrames); }

    int convert(int16_t* out, int capacity, const uint8_t* in, int inFrames) override
    {
        uint8_t* outPlanes[] = {reinterpret_cast<uint8_t*>(out)};
        const uint8_t* inPlanes[] = {in};
        // A null `in` passes no input and a count of 0, which makes libswresample give out the
        // tail it still holds. Interleaved input needs just one plane, whatever its channel count.
        return swr_convert(m_swr.get(), outPlanes, capacity, in ? inPlanes : nullptr, in ? inFrames : 0);
    }

private:
    ffmpeg::SwrPtr m_swr;
};

constexpr int targetRate = 16000;

// The module's table stays plain across the library boundary: the reason goes out through
// `error`, and CodecModule turns it back into an Expected on the application's side.
codec::Encoder* createEncoder(const QString& path, int sampleRate, QString* error)
{
    Expected<std::unique_ptr<AacEncoder>, RecorderFailure> encoder = AacEncoder::create(path, sampleRate);
    if (!encoder) {
        if (error)
            *error = encoder.error().description;
        return nullptr;
    }
    // Ownership leaves the unique_ptr here, since the table's signature returns a raw pointer.
    return std::move(encoder).value().release();
}

codec::Resampler* createConverter(int inRate, int channels, codec::SampleType sample, int outRate, QString* error)
{
    AVChannelLayout in{};
    AVChannelLayout out{};
    av_channel_layout_default(&in, channels);
    av_channel_layout_default(&out, 1);
    SwrContext* raw = nullptr;
    int rc = swr_alloc_set_opts2(&raw, &out, AV_SAMPLE_FMT_S16, outRate, &in, avFormatOf(sample), inRate, 0, nullptr);
    // Owned before rc is checked, so the failure return below frees the context as well.
    ffmpeg::SwrPtr swr(raw);
    if (rc >= 0)
        rc = swr_init(swr.get());
    // The context keeps its own copies of the layouts, so both are released here, ahead of the
    // success and failure paths.
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (rc < 0) {
        if (error)
            *error = ffmpeg::errorText(rc);
        return nullptr;
    }
    return new SwrResampler(std::move(swr));
}

codec::Resampler* createResampler(int sampleRate, int channels, codec::SampleType sample, QString* error)
{
    return createConverter(sampleRate, channels, sample, targetRate, error);
}

codec::Resampler* createRateConverter(int inRate, int outRate, QString* error)
{
    return createConverter(inRate, 1, codec::SampleType::int16, outRate, error);
}

// Initialised by position: the entries must stay in the order of Api's fields.
const codec::Api api{
    codec::Api::currentAbiVersion, int(sizeof(codec::Api)), &createEncoder, &createResampler, &transcodeWavToM4A,
    &createRateConverter,
};

} // namespace

} // namespace dictra

extern "C" __attribute__((visibility("default"))) const dictra::codec::Api* dictra_codec_api()
{
    // The table has static storage: the caller must not free it, and the pointer holds only while
    // the library stays loaded.
    return &dictra::api;
}
