// SPDX-License-Identifier: MIT
// Cutting a growing recording at pauses, on speech stretches known to the sample.
#include "audio/Segmenter.h"

#include <gtest/gtest.h>
#include <vector>

using namespace dictra;

namespace {

constexpr int64_t kRate = Segmenter::kRate;

int64_t ms(int64_t milliseconds)
{
    return milliseconds * kRate / 1000;
}

// Speech stretches from alternating lengths in ms: speech, pause, speech, pause, ... after a lead.
std::vector<SampleRange> stretches(int64_t leadMs, std::initializer_list<int64_t> speechPauseMs)
{
    std::vector<SampleRange> speech;
    int64_t at = ms(leadMs);
    bool talking = true;
    for (int64_t length : speechPauseMs) {
        if (talking)
            speech.push_back({at, at + ms(length)});
        at += ms(length);
        talking = !talking;
    }
    return speech;
}

// Plays the recording as it grows: the detector closes a stretch only once its end is decided.
std::vector<SampleRange> record(Segmenter& segmenter, const std::vector<SampleRange>& speech, int64_t total,
                                int64_t step = ms(100))
{
    std::vector<SampleRange> cuts;
    for (int64_t decided = 0; decided <= total; decided += step) {
        std::vector<SampleRange> known;
        bool inSpeech = false;
        for (const SampleRange& s : speech) {
            if (s.end + ms(VoiceDetector::kHangoverMs) <= decided)
                known.push_back(s);
            else if (s.begin < decided)
                inSpeech = true;
        }
        for (const SampleRange& segment : segmenter.update(known, decided, inSpeech))
            cuts.push_back(segment);
    }
    return cuts;
}

void expectTiling(const std::vector<SampleRange>& segments, const SampleRange& tail, int64_t total)
{
    int64_t at = 0;
    for (const SampleRange& segment : segments) {
        EXPECT_EQ(segment.begin, at);
        EXPECT_GT(segment.length(), 0);
        at = segment.end;
    }
    EXPECT_EQ(tail.begin, at);
    EXPECT_EQ(tail.end, total);
}

} // namespace

TEST(SegmenterTest, CutsOnlyLongRecordingsAtLongPausesAfterEnoughSpeech)
{
    struct Case {
        const char* name;
        std::vector<SampleRange> speech;
        int64_t totalMs;
        std::vector<int64_t> cutsMs; // where the segments end
    };
    const Case cases[] = {
        {"short dictation stays whole", stretches(500, {6000, 1000, 6000, 1000, 5000}), 19500, {}},
        {"no pause long enough", stretches(0, {12000, 700, 12000, 500, 8000}), 33500, {}},
        // 12 s of speech, a 1 s pause ending at 13 s, but the recording passes 20 s only later.
        {"waits for 20 s, then takes the pause", stretches(0, {12000, 1000, 10000}), 23500, {12500}},
        // Speech 6 s + pause + 6 s: 10 s is reached in the second stretch; its pause is the cut.
        {"needs 10 s of new speech", stretches(0, {6000, 1000, 6000, 1000, 6000, 1000, 3000}), 24000, {13500}},
        {"cut in the middle of a long pause", stretches(1000, {11000, 3000, 8000}), 24000, {13500}},
        // Past 20 s each pause is cut as soon as 0.8 s of it is known, in the middle of that.
        {"several segments", stretches(0, {11000, 1000, 11000, 1000, 11000, 1000, 4000}), 40000, {11500, 23400, 35400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Segmenter segmenter;
        const int64_t total = ms(c.totalMs);
        const std::vector<SampleRange> cuts = record(segmenter, c.speech, total);
        ASSERT_EQ(cuts.size(), c.cutsMs.size());
        for (size_t i = 0; i < cuts.size(); ++i)
            EXPECT_EQ(cuts[i].end, ms(c.cutsMs[i])) << i;
        expectTiling(segmenter.segments(), segmenter.finish(total), total);
    }
}

TEST(SegmenterTest, OpenPauseIsCutAsSoonAsItIsLongEnough)
{
    // 22 s of speech and then silence: the cut comes before the user speaks again.
    const std::vector<SampleRange> speech = stretches(0, {22000});
    Segmenter segmenter;
    EXPECT_TRUE(segmenter.update(speech, ms(22500), false).empty());
    const int64_t decided = speech.back().end + Segmenter::kMinPauseSamples + Segmenter::kOnsetGuardSamples;
    const std::vector<SampleRange> cuts = segmenter.update(speech, decided, false);
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0], (SampleRange{0, ms(22400)}));
    // Nothing is cut while speech goes on, however long ago the last stretch closed.
    Segmenter talking;
    EXPECT_TRUE(talking.update(speech, ms(25000), true).empty());
    // The same pause, closed later by new speech, is not cut a second time.
    std::vector<SampleRange> later = speech;
    later.push_back({ms(25000), ms(30000)});
    EXPECT_TRUE(segmenter.update(later, ms(31000), false).empty());
    expectTiling(segmenter.segments(), segmenter.finish(ms(31000)), ms(31000));
}

TEST(SegmenterTest, RangesTileAnyRecording)
{
    // Irregular speech in every step size: the segments and the tail cover each sample once.
    const std::vector<SampleRange> speech =
        stretches(333, {3100, 850, 4700, 1300, 2900, 810, 7777, 2222, 5555, 799, 6001, 1900, 3333, 4000, 8123});
    for (int64_t step : {int64_t(1), ms(10), ms(37), ms(100), ms(1000)}) {
        SCOPED_TRACE(step);
        Segmenter segmenter;
        const int64_t total = ms(62000) + 7;
        record(segmenter, speech, total, step);
        EXPECT_GE(segmenter.segments().size(), 2u);
        expectTiling(segmenter.segments(), segmenter.finish(total), total);
    }
}

TEST(SegmenterTest, TrimsOnlyTheDictationsEnds)
{
    const std::vector<SampleRange> speech = stretches(3000, {11000, 1000, 11000, 1000, 5000});
    const int64_t total = ms(35000);
    const int64_t margin = ms(200);
    const SampleRange first{0, ms(14500)};
    const SampleRange middle{ms(14500), ms(26500)};
    const SampleRange tail{ms(26500), total};
    EXPECT_EQ(uploadRange(first, true, false, speech, total, margin), (SampleRange{ms(2800), ms(14500)}));
    EXPECT_EQ(uploadRange(middle, false, false, speech, total, margin), middle);
    EXPECT_EQ(uploadRange(tail, false, true, speech, total, margin), (SampleRange{ms(26500), ms(32200)}));
    EXPECT_EQ(uploadRange(tail, false, true, {}, total, margin), tail);
}
