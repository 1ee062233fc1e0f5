// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace dictra {

// Where a long stretch of audio is cut: a sample index in [earliest, latest).
class CutPointFinder {
public:
    virtual ~CutPointFinder() = default;
    virtual qsizetype cutPoint(std::span<const int16_t> samples, qsizetype earliest, qsizetype latest) const = 0;
};

// The middle of the quietest half second (least mean energy, in steps of 0.1 s) in the range:
// the pause between two sentences when there is one.
class QuietestWindowFinder final : public CutPointFinder {
public:
    explicit QuietestWindowFinder(int sampleRate = 16000) : m_rate(sampleRate) {}
    qsizetype cutPoint(std::span<const int16_t> samples, qsizetype earliest, qsizetype latest) const override;

private:
    int m_rate;
};

// The middle of the longest pause the voice detector finds in the range (16 kHz audio); the
// quietest half second when it hears no pause there.
class PauseFinder final : public CutPointFinder {
public:
    qsizetype cutPoint(std::span<const int16_t> samples, qsizetype earliest, qsizetype latest) const override;

private:
    QuietestWindowFinder m_fallback{16000};
};

// Cuts a stream of samples into segments of at most maxSamples, each cut made by the finder within
// the last searchSamples before the limit.
class AudioSegmenter final {
public:
    // Takes a finished segment; false stops the segmenting.
    using Sink = std::function<bool(std::vector<int16_t>&& segment)>;

    AudioSegmenter(const CutPointFinder& finder, qsizetype maxSamples, qsizetype searchSamples, Sink sink);

    // False once the sink has refused a segment.
    bool append(const int16_t* samples, qsizetype count);
    // Hands over what is left (if anything).
    bool finish();

private:
    const CutPointFinder& m_finder;
    qsizetype m_max;
    qsizetype m_search;
    Sink m_sink;
    std::vector<int16_t> m_buffer;
};

} // namespace dictra
