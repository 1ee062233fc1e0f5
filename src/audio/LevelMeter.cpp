// SPDX-License-Identifier: MIT
#include "LevelMeter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dictra {
namespace {

// One sample as a fraction of full scale, -1 to 1.
float sampleAt(const char* p, CaptureFormat::Sample sample)
{
    switch (sample) {
    case CaptureFormat::Sample::uint8:
        // Unsigned samples have silence at 128: 0 gives -1, 128 gives 0 and 255 gives about 0.992.
        return (float(static_cast<unsigned char>(*p)) - 128.0f) / 128.0f;
    case CaptureFormat::Sample::int16: {
        qint16 v;
        // Copied with memcpy because the byte pointer need not be aligned for the type.
        std::memcpy(&v, p, sizeof v);
        return float(v) / 32768.0f;
    }
    case CaptureFormat::Sample::int32: {
        qint32 v;
        std::memcpy(&v, p, sizeof v);
        return float(double(v) / 2147483648.0);
    }
    case CaptureFormat::Sample::float32: {
        float v;
        std::memcpy(&v, p, sizeof v);
        // A single NaN would otherwise spoil the whole sum of squares.
        return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
    }
    }
    return 0;
}

} // namespace

AudioLevel measureLevel(const char* data, qint64 bytes, const CaptureFormat& format)
{
    const int sampleBytes = CaptureFormat::bytesPerSample(format.sample);
    // Rounds down to whole frames: 10 bytes of 16-bit stereo give 10 / 4 = 2 frames, so 4 samples.
    const qint64 count = format.channels > 0 ? bytes / (sampleBytes * format.channels) * format.channels : 0;
    if (count <= 0)
        return {};
    double sumSquares = 0;
    float peak = 0;
    for (qint64 i = 0; i < count; ++i) {
        const float s = sampleAt(data + i * sampleBytes, format.sample);
        sumSquares += double(s) * s;
        peak = std::max(peak, std::abs(s));
    }
    return {float(std::sqrt(sumSquares / double(count))), std::min(peak, 1.0f)};
}

bool LevelWindow::add(const AudioLevel& level, qint64 frames, AudioLevel* out)
{
    if (frames <= 0)
        return false;
    // Squaring the rms and weighting by frames restores the sum of squares: 100 frames at 0.5 and
    // 300 silent ones give sqrt(25 / 400) = 0.25.
    m_sumSquares += double(level.rms) * level.rms * double(frames);
    m_peak = std::max(m_peak, level.peak);
    m_frames += frames;
    // Blocks are not split: with a window of 800, blocks of 300 complete it at 900 and nothing
    // carries over.
    if (m_frames < m_windowFrames)
        return false;
    *out = {float(std::sqrt(m_sumSquares / double(m_frames))), m_peak};
    m_sumSquares = 0;
    m_peak = 0;
    m_frames = 0;
    return true;
}

} // namespace dictra
