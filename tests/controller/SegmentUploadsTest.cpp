// SPDX-License-Identifier: MIT
// The parts of a long recording sent while it is recorded: at most two at once, lowest index
// first, joined in recording order whatever order they come back in; the first failure gives
// nothing (the whole recording is sent instead); every part's file goes once it is done with.
#include "core/controller/SegmentUploads.h"

#include "core/DictationFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <mutex>
#include <set>

namespace dictra {
namespace {

// Only encodeSegment does any work here, because the uploads are driven by calling parts directly
// and no recording is ever started.
class PartsRecorder final : public RecorderPort {
public:
    bool microphoneAuthorized() const override { return true; }
    void startRecording() override {}
    void stopRecording() override {}
    void cancelRecording() override {}
    Expected<QString, QString> compressToM4A(const QString&) override { return unexpected(QStringLiteral("unused")); }
    Expected<QString, QString> encodeSegment(const QString& wavPath, const RecordingSegment& segment) override
    {
        // Raised before the failure check, so a part whose encoding fails is counted as well.
        ++encodes;
        if (segment.index == failEncoding)
            return unexpected(QStringLiteral("no encoder"));
        // The same naming as encoded() uses, so segmentFiles() finds the parts from either route.
        const QString path = DictationFiles::segmentPath(wavPath, segment.index);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return unexpected(QStringLiteral("cannot write"));
        file.write("m4a");
        return path;
    }
    // Index of the part whose encoding fails; -1 matches none. Atomic, like the count below, so
    // the test can use it while parts are encoded on another thread.
    std::atomic<int> failEncoding{-1};
    std::atomic<int> encodes{0};
};

// Holds every part until the test answers it, as a slow service would.
class HeldLanes final : public TranscriberPort {
public:
    struct Call {
        int lane;
        QString path;
        std::function<void(Result)> done;
        bool answered = false;
    };
    void transcribe(const QString&, std::function<void(Result)> done) override
    {
        // These tests send parts only; a whole file sent this way would fail at once.
        done(unexpected(TranscriptionFailure::platform(QStringLiteral("unused"))));
    }
    void transcribeSegment(int lane, const QString& audioPath, std::function<void(Result)> done) override
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(QFile::exists(audioPath));
        // A lane may carry one unanswered part at a time, so an earlier call on the same lane must
        // have been answered before a new one arrives.
        for (const Call& call : calls)
            EXPECT_FALSE(call.lane == lane && !call.answered) << "lane " << lane << " taken twice";
        calls.push_back(Call{lane, audioPath, std::move(done)});
    }
    void prepareSegmentLane(int lane) override
    {
        std::lock_guard lock(mutex);
        // A set, so preparing a lane twice leaves a single entry.
        prepared.insert(lane);
    }

    void answer(size_t i, Result result)
    {
        std::function<void(Result)> done;
        {
            std::lock_guard lock(mutex);
            // Marked before the callback runs, since the callback can free the lane and send the
            // next part on it, and transcribeSegment checks this flag.
            calls[i].answered = true;
            done = calls[i].done;
        }
        // Called with the mutex released: the callback may lead straight back into
        // transcribeSegment, which locks the same non-recursive mutex.
        done(std::move(result));
    }
    size_t count()
    {
        std::lock_guard lock(mutex);
        return calls.size();
    }
    int index(size_t i)
    {
        std::lock_guard lock(mutex);
        // Reads the part's number from its file name: for a name ending in .seg2.m4a,
        // completeBaseName drops .m4a and section keeps the "2". Calls arrive in no fixed order,
        // so tests ask for the number and do not assume it.
        return QFileInfo(calls[i].path).completeBaseName().section(QStringLiteral(".seg"), 1).toInt();
    }

    std::mutex mutex;
    std::vector<Call> calls;
    std::set<int> prepared;
};

class SegmentUploadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        wav = dir.filePath(QStringLiteral("0F8A0C3E-1B2D-4C5E-8F90-A1B2C3D4E5F6_1735000000.wav"));
        QFile file(wav);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The flag says whether the parts of this recording are to be sent; the last test passes
        // false and expects nothing to go out.
        parts.begin(wav, true);
    }

    static RecordingSegment segment(int index, bool last = false, bool speech = true)
    {
        // Parts lie end to end, 240000 samples or 15 seconds each at 16 kHz: index 1 runs from
        // 240000 to 480000. No file is named, so the recorder has to encode the part.
        return RecordingSegment{index, index * 16000LL * 15, (index + 1) * 16000LL * 15, last, speech, QString()};
    }
    void finish()
    {
        parts.finish([this](std::optional<Transcript> t) {
            // Counted apart from the value, because an empty outcome is itself an answer and would
            // otherwise look like none at all.
            ++outcomes;
            outcome = std::move(t);
        });
    }
    bool callsReach(size_t n)
    {
        // Waits with the event loop running, for up to five seconds, as parts reach the lanes some
        // time after add().
        return QTest::qWaitFor([&] { return lanes.count() >= n; }, 5000);
    }
    // A segment the recorder encoded as it was recorded.
    RecordingSegment encoded(int index, bool last, bool speech = true)
    {
        RecordingSegment s = segment(index, last, speech);
        s.file = DictationFiles::segmentPath(wav, index);
        QFile file(s.file);
        // Creates an empty file, which is enough because HeldLanes only checks that it exists.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return s;
    }
    QStringList segmentFiles() const { return QDir(dir.path()).entryList({QStringLiteral("*.seg*")}, QDir::Files); }

    QTemporaryDir dir;
    QString wav;
    PartsRecorder recorder;
    HeldLanes lanes;
    // Declared after the recorder and the lanes it works with, so it is destroyed before them.
    SegmentUploads parts{recorder, lanes};
    int outcomes = 0;
    std::optional<Transcript> outcome;
};

TEST_F(SegmentUploadsTest, PartsGoTwoAtATimeAndAreJoinedInRecordingOrder)
{
    for (int i = 0; i < 3; ++i)
        parts.add(wav, segment(i));
    ASSERT_TRUE(callsReach(2));
    EXPECT_EQ(lanes.prepared, std::set<int>({0, 1})) << "the lanes open with the first part";
    // Gives a wrongly sent third part time to show up before the count is checked.
    QTest::qWait(50);
    ASSERT_EQ(lanes.count(), 2u) << "a third part waits for a lane";
    EXPECT_EQ(std::set<int>({lanes.calls[0].lane, lanes.calls[1].lane}), std::set<int>({0, 1}));
    // Compared as sets, since either of the first two parts may reach the service first.
    EXPECT_EQ(std::set<int>({lanes.index(0), lanes.index(1)}), std::set<int>({0, 1}));

    // The second part answers first; the third takes its lane.
    const size_t second = lanes.index(0) == 1 ? 0 : 1;
    // Starts with a comma on purpose: the join must add no space before it, giving "One, two,
    // three." in the end.
    lanes.answer(second, Transcript(QStringLiteral(", three."), 15.0, QStringLiteral("m")));
    ASSERT_TRUE(callsReach(3));
    EXPECT_EQ(lanes.index(2), 2);
    EXPECT_EQ(lanes.calls[2].lane, lanes.calls[second].lane);

    // The tail arrives while parts 0 and 2 are still unanswered, so both lanes are busy and it has
    // to wait.
    parts.add(wav, encoded(3, true));
    EXPECT_TRUE(parts.covers(wav));
    finish();
    lanes.answer(2, Transcript(QStringLiteral("Four."), 15.0, QStringLiteral("m")));
    ASSERT_TRUE(callsReach(4)) << "the tail takes the lane that came free";
    lanes.answer(3, Transcript(QStringLiteral("Five."), 15.0, QStringLiteral("m")));
    QTest::qWait(20);
    EXPECT_EQ(outcomes, 0) << "not before every part is back";
    // If second is 0 this is call 1, and the other way round, so it is part 0: the first in the
    // text answers last.
    lanes.answer(1 - second, Transcript(QStringLiteral("One, two"), 15.0, QStringLiteral("m")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes == 1; }, 5000));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->text, QStringLiteral("One, two, three. Four. Five."));
    // Four parts of 15.0 seconds each are added up.
    EXPECT_EQ(outcome->audioSeconds, 60.0);
    EXPECT_EQ(outcome->model, QStringLiteral("m"));
    // Parts 0, 1 and 2 went through encodeSegment, while part 3 brought its own file.
    EXPECT_EQ(recorder.encodes, 3) << "the tail came encoded";
    EXPECT_TRUE(segmentFiles().isEmpty()) << segmentFiles().join(u' ').toStdString();
    EXPECT_TRUE(QFile::exists(wav)) << "the recording stays until its text is delivered";
}

// The cases differ in where the failure strikes: before anything is sent for part 1, in an answer
// before finish(), or in an answer after it. Each must end in exactly one empty outcome.
TEST_F(SegmentUploadsTest, TheFirstFailureGivesNothingAndLateAnswersAreDropped)
{
    const struct {
        const char* name;
        bool encodingFails;
        bool failBeforeFinish;
    } cases[] = {
        {"encoding fails", true, true},
        {"error answer while recording", false, true},
        {"error answer after the release", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        parts.begin(wav, true);
        // Calls are addressed by position, so each case has to start from an empty list.
        lanes.calls.clear();
        outcomes = 0;
        recorder.failEncoding = c.encodingFails ? 1 : -1;
        parts.add(wav, segment(0));
        parts.add(wav, segment(1));
        // When the encoding of part 1 fails, only part 0 can reach the service, so waiting for two
        // calls would time out.
        ASSERT_TRUE(callsReach(c.encodingFails ? 1 : 2));
        // Call 1 may be either part; it does not matter which, as one failure spoils the whole.
        if (c.failBeforeFinish && !c.encodingFails)
            lanes.answer(1, unexpected(TranscriptionFailure::platform(QStringLiteral("broken connection"))));
        QTest::qWait(20);
        // In the first two cases the failure is already known here, and a further part must not
        // revive the recording.
        parts.add(wav, segment(2, true));
        finish();
        if (!c.failBeforeFinish) {
            // A good answer first: it frees a lane for the tail and shows that a success does not
            // settle the outcome while others are out.
            lanes.answer(0, Transcript(QStringLiteral("Fine.")));
            ASSERT_TRUE(callsReach(3)) << "the tail takes the free lane";
            lanes.answer(1, unexpected(TranscriptionFailure::of(TranscriptionError::timeout())));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes == 1; }, 5000));
        EXPECT_FALSE(outcome) << "a partial text is never used";
        // What was still under way comes back to nobody.
        for (size_t i = 0; i < lanes.count(); ++i) {
            // Late answers still have to be accepted without harm, and must not raise outcomes
            // above 1.
            if (!lanes.calls[i].answered)
                lanes.answer(i, Transcript(QStringLiteral("late")));
        }
        QTest::qWait(30);
        EXPECT_EQ(outcomes, 1);
        // Waited for, as the files of parts under way can only go after their late answers.
        EXPECT_TRUE(QTest::qWaitFor([&] { return segmentFiles().isEmpty(); }, 3000))
            << segmentFiles().join(u' ').toStdString();
    }
}

TEST_F(SegmentUploadsTest, ATailOfSilenceIsNotSentAndAMissingTailGivesNothing)
{
    parts.add(wav, segment(0));
    ASSERT_TRUE(callsReach(1));
    lanes.answer(0, Transcript(QStringLiteral("Only this.")));
    // Marked as last but without speech: it completes the recording, yet adds no call and no text.
    parts.add(wav, encoded(1, true, false));
    finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes == 1; }, 5000));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->text, QStringLiteral("Only this."));
    EXPECT_EQ(lanes.count(), 1u);
    EXPECT_TRUE(segmentFiles().isEmpty()) << "the silent tail's file goes unsent";

    // Stopped without its tail (the recorder's stop went wrong): nothing, at once.
    parts.begin(wav, true);
    parts.add(wav, segment(0));
    // No part was marked last, so the end of the recording is missing. The answer comes inside
    // finish(), which is why outcomes is read without waiting.
    finish();
    EXPECT_EQ(outcomes, 2);
    EXPECT_FALSE(outcome);

    // A recording that goes to a live session, or another recording's part, is not sent.
    lanes.calls.clear();
    parts.begin(wav, false);
    parts.add(wav, segment(0));
    parts.begin(wav, true);
    // The path differs from the one given to begin(), so the part belongs to another recording and
    // does not count as covering this one.
    parts.add(dir.filePath(QStringLiteral("other.wav")), segment(0));
    EXPECT_FALSE(parts.covers(wav));
    QTest::qWait(30);
    EXPECT_EQ(lanes.count(), 0u);
}

} // namespace
} // namespace dictra
