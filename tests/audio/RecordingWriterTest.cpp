// SPDX-License-Identifier: MIT
// The writer cuts a long recording at its pauses as it is written, and the cuts tile the WAV.
#include "audio/RecordingWriter.h"

#include "audio/CodecModule.h"

#include <QDir>
#include <QFile>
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

RecordingWriter::Result record(const std::vector<int16_t>& samples, const QString& folder,
                               std::vector<RecordingSegment>* announced = nullptr)
{
    // Loaded first, as it is by the time a recording is long enough to be cut.
    auto codec = std::make_shared<CodecModule>();
    EXPECT_TRUE(codec->load().hasValue());
    const QString wav = folder + "/0F8A0C3E-1B2D-4C5E-8F90-A1B2C3D4E5F6_1735000000.wav";
    auto writer = RecordingWriter::create(wav, folder + "/r.m4a", CaptureFormat{}, codec);
    EXPECT_TRUE(writer.hasValue());
    if (!writer.hasValue())
        return {};
    if (announced) {
        writer.value()->setSegmentSink([announced, w = writer.value().get()](const RecordingSegment& segment) {
            // A segment is announced once its samples are in the WAV file.
            EXPECT_LE(segment.end, w->framesWritten());
            announced->push_back(segment);
        });
    }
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
    std::vector<RecordingSegment> announced;
    const RecordingWriter::Result result = record(samples, dir.path(), &announced);
    EXPECT_EQ(result.frames, int64_t(samples.size()));
    EXPECT_GE(result.segments.size(), 2u);
    expectTiling(result);
    // Each segment was announced as it closed, the tail last; only the dictation's two ends are
    // trimmed, by the twin's margin.
    ASSERT_EQ(announced.size(), result.segments.size());
    const int64_t margin = int64_t(RecordingWriter::kSpeechMarginMs) * kRate / 1000;
    for (size_t i = 0; i < announced.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(announced[i].index, int(i));
        EXPECT_EQ(announced[i].last, i + 1 == announced.size());
        EXPECT_TRUE(announced[i].hasSpeech);
        EXPECT_EQ(announced[i].begin, i == 0 ? result.speech.front().begin - margin : result.segments[i].begin);
        EXPECT_EQ(announced[i].end,
                  i + 1 == announced.size() ? result.speech.back().end + margin : result.segments[i].end);
        // The tail was encoded as it was written, and is a complete file at the release; a
        // segment cut behind what the writer still holds (the first, once the recording passes
        // 20 s) is encoded from the WAV file later.
        if (i + 1 == announced.size()) {
            EXPECT_FALSE(announced[i].file.isEmpty());
        }
        if (!announced[i].file.isEmpty()) {
            EXPECT_EQ(announced[i].file,
                      dir.filePath(QStringLiteral("0F8A0C3E-1B2D-4C5E-8F90-A1B2C3D4E5F6_1735000000.seg%1.m4a").arg(i)));
            QFile file(announced[i].file);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.read(8).mid(4), QByteArray("ftyp"));
        }
    }
    // Nothing half-written is left behind.
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.tmp")}, QDir::Files).isEmpty());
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
    std::vector<RecordingSegment> announced;
    const RecordingWriter::Result result = record(samples, dir.path(), &announced);
    ASSERT_EQ(result.segments.size(), 1u);
    expectTiling(result);
    EXPECT_TRUE(announced.empty()) << "a recording that is not cut is sent whole";
}
