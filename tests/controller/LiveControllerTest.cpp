// SPDX-License-Identifier: MIT
// The controller with a live transcriber: a live transcript is delivered like a file's, a live
// failure sends the recording's file once, and a dictation that ends otherwise ends its session.
#include "controller/ControllerFakes.h"
#include "core/controller/DictationController.h"
#include "fakes/TestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace dictra {
namespace {

using test::FakeHistory;
using test::FakeKeys;
using test::FakeOutput;
using test::FakeRecorder;
using test::FakeTranscriber;

// Stands in for a live session: enabled decides whether begin() accepts, result is what finish()
// hands back, and the counters show how each session was ended.
class FakeLive final : public LiveTranscriberPort {
public:
    bool begin() override
    {
        ++begun;
        return enabled;
    }
    void finish(Done done) override
    {
        ++finished;
        // Answers from the event loop and not inside finish(), so the controller has left
        // stopRecording by then. The result is copied, so a later change to the fake does not
        // alter it.
        QTimer::singleShot(0, [done, r = result] { done(r); });
    }
    void cancel() override { ++cancelled; }

    bool enabled = true;
    // Empty means the live session failed, which is what makes the controller fall back to the
    // file.
    std::optional<Transcript> result;
    int begun = 0;
    int finished = 0;
    int cancelled = 0;
};

class LiveControllerTest : public ::testing::Test {
protected:
    LiveControllerTest()
        : recorder(dir.path()),
          controller(state, DictationController::Ports{recorder, transcriber, output, history, keys})
    {
        // The controller keeps a plain pointer, so live is declared before it and outlives it.
        controller.setLiveTranscriber(&live);
    }

    void dictate()
    {
        controller.startRecording();
        ASSERT_EQ(state.state(), AppState::recording());
        // The spy exists before the stop, so no settling can slip past it.
        QSignalSpy settled(&controller, &DictationController::transcriptionSettled);
        controller.stopRecording();
        ASSERT_TRUE(settled.wait(5000));
        // Anything delivered twice would arrive now.
        QSignalSpy more(&controller, &DictationController::transcriptionSettled);
        EXPECT_FALSE(more.wait(200));
    }

    QTemporaryDir dir;
    AppStateManager state;
    FakeRecorder recorder;
    FakeTranscriber transcriber;
    FakeOutput output;
    FakeHistory history;
    FakeKeys keys;
    FakeLive live;
    DictationController controller;
};

// Each case also scripts an answer for the file, so a file sent without need would show up in
// transcriber.sent.
TEST_F(LiveControllerTest, TheTextComesFromTheLiveSessionOrElseFromTheFileOnce)
{
    struct Case {
        const char* name;
        bool enabled;
        std::optional<Transcript> live;
        QString delivered;
        int filesSent;
    };
    const Case cases[] = {
        {"live transcript", true, Transcript(QStringLiteral("Live words"), std::nullopt, "gpt-live-transcribe"),
         QStringLiteral("Live words"), 0},
        {"live failure", true, std::nullopt, QStringLiteral("From the file"), 1},
        {"live off", false, std::nullopt, QStringLiteral("From the file"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning a new value zeroes the counters but keeps the object's address, which the
        // controller still points to.
        live = FakeLive();
        live.enabled = c.enabled;
        live.result = c.live;
        transcriber.sent.clear();
        transcriber.succeed(QStringLiteral("From the file"));
        output.texts.clear();
        history.texts.clear();
        dictate();
        EXPECT_EQ(live.begun, 1);
        // A session that refused in begin() must not be asked to finish, though begin() itself was
        // still called once.
        EXPECT_EQ(live.finished, c.enabled ? 1 : 0);
        EXPECT_EQ(output.texts, QStringList{c.delivered}) << "delivered once";
        EXPECT_EQ(history.texts, QStringList{c.delivered});
        EXPECT_EQ(transcriber.sent.size(), c.filesSent);
        EXPECT_EQ(state.state(), AppState::idle());
        EXPECT_EQ(state.lastTranscription(), c.delivered);
        EXPECT_TRUE(recorder.files().isEmpty()) << recorder.files().join(',').toStdString();
        // The live case leaves its scripted file answer unused; without this it would be the first
        // answer of the next case.
        transcriber.results.clear();
    }
}

// The three ways share one fixture, so the cancel count climbs by one for each dictation: 1, 2,
// then 3.
TEST_F(LiveControllerTest, ADictationThatEndsWithoutTranscriptionEndsItsSession)
{
    controller.startRecording();
    controller.cancelRecording();
    EXPECT_EQ(live.cancelled, 1);
    EXPECT_EQ(live.finished, 0);

    recorder.startError = QStringLiteral("no microphone");
    controller.startRecording();
    EXPECT_EQ(live.cancelled, 2) << "a recording that did not start";
    recorder.startError.reset();
    // Leaves the error state that the refused start caused, so that the next start is accepted.
    controller.discardRecording();

    recorder.stopError = QStringLiteral("the stream broke");
    controller.startRecording();
    // The stop is answered with stopError inside this call, so the checks below need no waiting.
    controller.stopRecording();
    EXPECT_EQ(live.cancelled, 3) << "a recording that did not stop cleanly is retried from its file";
    EXPECT_EQ(live.finished, 0);
}

} // namespace
} // namespace dictra
