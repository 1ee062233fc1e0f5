// SPDX-License-Identifier: MIT
#pragma once

namespace dictra {

// The layout of the bytes the capture delivers: interleaved samples of one of these types.
struct CaptureFormat {
    enum class Sample { uint8, int16, int32, float32 };

    int sampleRate = 16000;
    int channels = 1;
    Sample sample = Sample::int16;

    // 16 kHz mono 16-bit: written as it comes, with no conversion.
    bool isTarget() const { return sampleRate == 16000 && channels == 1 && sample == Sample::int16; }

    static constexpr int bytesPerSample(Sample type)
    {
        switch (type) {
        case Sample::uint8:
            return 1;
        case Sample::int16:
            return 2;
        case Sample::int32:
        case Sample::float32:
            return 4;
        }
        return 2;
    }
};

} // namespace dictra
