// SPDX-License-Identifier: MIT
// The writer cuts a long recording at its pauses as it is written, and the cuts tile the WAV.
#include "audio/RecordingWriter.h"

#include "audio/CodecModule.h"

#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace dictra;

namespace {

constexpr int kRate = RecordingWriter::targetSampleRate;

// A voiced buzz (180 Hz with a harmonic, its loudness pulsing like syllables) or silence.
void append(std::vector<int16_t>& out, int milliseconds, bool voice)
{
    const int64_t count = int64_t(milliseconds) * kRate / 1000;
    for (int64_t i = 0; i < count; ++i) {
        const double t = double(out.size()) / kRate;
        const double pulse = 0.6 + 0.4 * std::sin(2 * M_PI * 4 * t);
        const double value =
            voice ? 3000 * pulse * (std::sin(2 * M_PI * 180 * t) + 0.5 * std::sin(2 * M_PI * 360 * t)) : 0.0;
        out.push_back(int16_t(value));
    }
}

RecordingWriter::Result record(const std::vector<int16_t>& samples, const QString& folder)
{
    auto writer =
        RecordingWriter::create(folder + "/r.wav", folder + "/r.m4a", CaptureFormat{}, std::make_shared<CodecModule>());
    EXPECT_TRUE(writer.hasValue());
    if (!writer.hasValue())
        return {};
    // Blocks of 20 ms, as a capture delivers them.
    const size_t block = kRate / 50;
    for (size_t at = 0; at < samples.size(); at += block) {
        const size_t n = std::min(block, samples.size() - at);
        writer.value()->append(reinterpret_cast<const char*>(samples.data() + at), qint64(n * sizeof(int16_t)));
    }
    return writer.value()->finish();
}

void expectTiling(const RecordingWriter::Result& result)
{
    ASSERT_FALSE(result.segments.empty());
    int64_t at = 0;
    for (const SampleRange& segment : result.segments) {
        EXPECT_EQ(segment.begin, at);
        at = segment.end;
    }
    EXPECT_EQ(at, result.frames);
}

} // namespace

TEST(RecordingWriterSegments, LongRecordingIsCutAtPausesAndTiled)
{
    QTemporaryDir dir;
    std::vector<int16_t> samples;
    append(samples, 500, false);
    for (int i = 0; i < 7; ++i) {
        append(samples, 5000, true);
        append(samples, 1000, false);
    }
    const RecordingWriter::Result result = record(samples, dir.path());
    EXPECT_EQ(result.frames, int64_t(samples.size()));
    EXPECT_GE(result.segments.size(), 2u);
    expectTiling(result);
    // Every cut falls in a pause, so no sentence is split.
    for (size_t i = 0; i + 1 < result.segments.size(); ++i) {
        const int64_t cut = result.segments[i].end;
        bool inPause = false;
        for (size_t k = 1; k < result.speech.size(); ++k)
            inPause = inPause || (cut > result.speech[k - 1].end && cut < result.speech[k].begin);
        EXPECT_TRUE(inPause) << cut;
    }
}

TEST(RecordingWriterSegments, ShortRecordingIsOneSegment)
{
    QTemporaryDir dir;
    std::vector<int16_t> samples;
    for (int i = 0; i < 3; ++i) {
        append(samples, 5000, true);
        append(samples, 1000, false);
    }
    const RecordingWriter::Result result = record(samples, dir.path());
    ASSERT_EQ(result.segments.size(), 1u);
    expectTiling(result);
}
