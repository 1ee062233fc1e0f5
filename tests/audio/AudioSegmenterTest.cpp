// SPDX-License-Identifier: MIT
// Long audio cut into segments: every segment within the limit, nothing lost or reordered, and
// each cut inside the pause the finder was given (the voice detector's, or the quietest window).
#include "audio/AudioSegmenter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>

namespace dictra {
namespace {

constexpr int kRate = 16000;

// Speech-like bursts: syllables of a 200 Hz tone (0.25 s, then 0.08 s of the room's noise), with a silence of
// pauseSeconds at each of the given seconds and a little room noise everywhere.
std::vector<int16_t> speechWithPauses(double seconds, const std::vector<double>& pausesAt, double pauseSeconds)
{
    std::vector<int16_t> samples(size_t(seconds * kRate));
    uint32_t noise = 12345;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / kRate;
        bool pause = false;
        for (double at : pausesAt)
            pause = pause || (t >= at && t < at + pauseSeconds);
        noise = noise * 1664525u + 1013904223u;
        const double room = (double(noise >> 16) / 65536.0 - 0.5) * 40;
        const bool syllable = std::fmod(t, 0.33) < 0.25;
        const double voice = pause || !syllable ? 0 : 8000 * std::sin(2 * std::numbers::pi * 200 * t);
        samples[i] = int16_t(std::lround(voice + room));
    }
    return samples;
}

TEST(AudioSegmenterTest, CutsFallInThePausesAndKeepEverySampleInOrder)
{
    const QuietestWindowFinder quietest(kRate);
    const PauseFinder pauses;
    const struct {
        const char* name;
        const CutPointFinder* finder;
    } finders[] = {{"quietest window", &quietest}, {"voice detector", &pauses}};
    for (const auto& f : finders) {
        SCOPED_TRACE(f.name);
        // 62 s of speech with a 0.8 s pause at 22 s and at 42 s; segments of at most 25 s, cut in
        // their last 10 s (each pause lies in the range searched for its cut).
        const std::vector<double> pausesAt = {22.0, 42.0};
        const std::vector<int16_t> audio = speechWithPauses(62, pausesAt, 0.8);
        std::vector<std::vector<int16_t>> segments;
        AudioSegmenter segmenter(*f.finder, 25 * kRate, 10 * kRate, [&](std::vector<int16_t>&& segment) {
            segments.push_back(std::move(segment));
            return true;
        });
        // In uneven pieces, as a decoder hands them over.
        for (size_t at = 0; at < audio.size(); at += 3001)
            ASSERT_TRUE(segmenter.append(audio.data() + at, qsizetype(std::min<size_t>(3001, audio.size() - at))));
        ASSERT_TRUE(segmenter.finish());

        ASSERT_EQ(segments.size(), 3u);
        std::vector<int16_t> joined;
        double cutAt = 0;
        for (size_t i = 0; i < segments.size(); ++i) {
            EXPECT_LE(segments[i].size(), size_t(25 * kRate));
            joined.insert(joined.end(), segments[i].begin(), segments[i].end());
            if (i + 1 < segments.size()) {
                cutAt += double(segments[i].size()) / kRate;
                EXPECT_GT(cutAt, pausesAt[i]) << "cut " << i + 1 << " at " << cutAt << " s";
                EXPECT_LT(cutAt, pausesAt[i] + 0.8) << "cut " << i + 1 << " at " << cutAt << " s";
            }
        }
        EXPECT_EQ(joined, audio);
    }
}

TEST(AudioSegmenterTest, SpeechWithoutAPauseIsCutAtTheLimitAndARefusalStops)
{
    const PauseFinder pauses;
    const std::vector<int16_t> tone = speechWithPauses(30, {}, 0);
    std::vector<size_t> sizes;
    AudioSegmenter segmenter(pauses, 10 * kRate, 2 * kRate, [&](std::vector<int16_t>&& segment) {
        sizes.push_back(segment.size());
        return sizes.size() < 2;
    });
    EXPECT_FALSE(segmenter.append(tone.data(), qsizetype(tone.size()))) << "the second segment was refused";
    ASSERT_EQ(sizes.size(), 2u);
    for (size_t size : sizes) {
        EXPECT_LE(size, size_t(10 * kRate));
        EXPECT_GE(size, size_t(8 * kRate));
    }
}

} // namespace
} // namespace dictra
