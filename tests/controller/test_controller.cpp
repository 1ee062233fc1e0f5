// SPDX-License-Identifier: MIT
#include "controller/ControllerFakes.h"
#include "core/controller/DictationController.h"
#include "fakes/StoredPreferences.h"
#include "fakes/TestSupport.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace dictra {
namespace {

using test::FakeHistory;
using test::FakeKeys;
using test::FakeOutput;
using test::FakeRecorder;
using test::FakeTranscriber;

// Wires a real DictationController to an AppStateManager and to fakes for its five ports. A test
// scripts the fakes, drives the controller as the user would, then checks the state, what the
// fakes recorded, the trace on standard output and the debug log. GoogleTest builds a new fixture
// for each test, so fakes and state start fresh; the debug log and the stored preferences live
// outside it and have to be cleared by hand.
class ControllerTest : public ::testing::Test {
protected:
    ControllerTest()
        : recorder(dir.path()),
          controller(state, DictationController::Ports{recorder, transcriber, output, history, keys})
    {
        // Counting the signal lets a test tell an error that asks the user for a key from one that
        // is merely shown. The connection has no context object, so it lasts as long as the
        // controller, which is a member of the same fixture as the counter.
        QObject::connect(&controller, &DictationController::addAPIKeyPromptRequested, [this] { ++prompts; });
        // Tests compare the number of log lines and look at the last one, so lines left by an
        // earlier test, or by building the controller, would break them.
        test::clearDebugLog();
    }

    // Runs one dictation up to the end of its transcription.
    void dictate()
    {
        controller.startRecording();
        // A fatal assertion returns from this helper only: the test is marked as failed, but its
        // body carries on after dictate().
        ASSERT_EQ(state.state(), AppState::recording());
        controller.stopRecording();
        waitSettled();
    }

    // Runs the event loop until the controller reports the end of a transcription, for at most
    // five seconds. The spy is created here, after stopRecording() has returned, so it relies on
    // the result arriving through the event loop; a signal emitted inside stopRecording() would be
    // missed and the wait would time out.
    void waitSettled()
    {
        QSignalSpy settled(&controller, &DictationController::transcriptionSettled);
        ASSERT_TRUE(settled.wait(5000));
    }

    // Returns what the action prints to standard output, one entry per line. Empty lines are
    // dropped, so an index counts printed lines only. GoogleTest allows one capture at a time, so
    // an action must not call traceOf() itself.
    QStringList traceOf(const std::function<void()>& action)
    {
        ::testing::internal::CaptureStdout();
        action();
        return QString::fromStdString(::testing::internal::GetCapturedStdout()).split('\n', Qt::SkipEmptyParts);
    }

    // Members are built in the order of declaration and destroyed in reverse. The directory has to
    // come before the recorder, which is built from its path, and the controller after everything
    // its constructor receives.
    QTemporaryDir dir;
    AppStateManager state;
    FakeRecorder recorder;
    FakeTranscriber transcriber;
    FakeOutput output;
    FakeHistory history;
    FakeKeys keys;
    DictationController controller;
    int prompts = 0;
};

TEST_F(ControllerTest, SuccessfulDictationDeliversTextAndLeavesNoFile)
{
    transcriber.succeed(QStringLiteral("Hello there"));
    QStringList lines = traceOf([this] { controller.startRecording(); });
    // value() gives an empty string for an index past the end, so a trace that is too short fails
    // the comparison instead of reading out of range.
    EXPECT_EQ(lines.value(0), "[DictraDesk] startRecording() called");
    EXPECT_EQ(lines.value(1), "[DictraDesk] - canStartRecording: true");
    EXPECT_EQ(lines.value(2), "[DictraDesk] - current state: idle");
    EXPECT_TRUE(lines.value(3).startsWith("[DictraDesk] Recording started, saving to: " + dir.path()));

    // Stopping and waiting share one capture, because the lines about the finished transcription
    // are printed while waitSettled() runs the event loop.
    lines = traceOf([this] {
        controller.stopRecording();
        waitSettled();
    });
    EXPECT_EQ(lines.value(0), "[DictraDesk] stopRecording() called");
    EXPECT_EQ(lines.value(1), "[DictraDesk] - canStopRecording: true");
    EXPECT_EQ(lines.value(2), "[DictraDesk] - current state: recording");
    EXPECT_TRUE(lines.value(3).startsWith("[DictraDesk] Recording stopped, file at: "));
    EXPECT_EQ(lines.value(4), "[DictraDesk] Starting transcription...");
    EXPECT_TRUE(lines.value(5).startsWith("[DictraDesk] transcribe() called for: "));
    EXPECT_EQ(lines.value(6), "[DictraDesk] Calling transcription API...");
    // The trace adds the dots even to a text that was not cut: "Hello there" has 11 characters,
    // well below the limit of 50.
    EXPECT_EQ(lines.value(7), "[DictraDesk] Transcription SUCCESS: \"Hello there...\"");

    EXPECT_EQ(state.state(), AppState::idle());
    EXPECT_EQ(state.lastTranscription(), QStringLiteral("Hello there"));
    EXPECT_TRUE(state.currentRecordingPath().has_value()) << "the location keeps naming the last recording";
    EXPECT_EQ(history.texts, QStringList{"Hello there"});
    EXPECT_EQ(output.texts, QStringList{"Hello there"});
    ASSERT_EQ(transcriber.sent.size(), 1);
    EXPECT_TRUE(transcriber.sent[0].endsWith(".m4a"));
    // Neither the WAV nor the M4A made from it may remain once the text is delivered.
    EXPECT_TRUE(recorder.files().isEmpty()) << recorder.files().join(',').toStdString();

    // The controller's own lines, in order (other modules' lines share the log).
    const QStringList log = test::debugLogLines().filter("] [DictationController] ");
    // The closing bracket in the filter belongs to whatever precedes the tag on a log line, so
    // only lines that carry the tag in that place are counted.
    const QStringList expected = {
        "[DictationController] Starting transcription for: ", "[DictationController] Compressing audio to M4A...",
        "[DictationController] Compression successful: ", "[DictationController] Calling transcription API...",
        "[DictationController] Transcription SUCCESS: 11 characters"};
    // Fatal on purpose: the loop below indexes the log by the positions of the expected list. The
    // entries are matched as fragments because paths follow some of them. The last one carries
    // only the length, 5 + 1 + 5 = 11, where the trace shows the text itself.
    ASSERT_EQ(log.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(log[i].contains(expected[i])) << log[i].toStdString();
}

TEST_F(ControllerTest, SuccessTraceCutsAtFiftyUserPerceivedCharacters)
{
    // 60 family emoji: each is one character to the user but several code units.
    QString text;
    // Each sequence takes 18 bytes in UTF-8 and 8 code units in a QString, so the text has 480
    // units. A cut at 50 units would keep six emoji (48 units) and split the seventh; a cut by
    // user-perceived characters keeps fifty whole ones.
    for (int i = 0; i < 60; ++i)
        text += QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    transcriber.succeed(text);
    const QStringList lines = traceOf([this] { dictate(); });
    QString fifty;
    for (int i = 0; i < 50; ++i)
        fifty += QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    // Searched for anywhere in the list, since dictate() also prints the lines of starting and
    // stopping.
    EXPECT_TRUE(lines.contains("[DictraDesk] Transcription SUCCESS: \"" + fifty + "...\""));
    // The logged length follows the same way of counting: 60, not 480.
    EXPECT_TRUE(test::debugLogLines()
                    .filter("] [DictationController] ")
                    .last()
                    .endsWith("[DictationController] Transcription SUCCESS: 60 characters"));
}

TEST_F(ControllerTest, FailedCompressionSendsAndThenDeletesTheWav)
{
    // No result is queued here; the fake transcriber then succeeds by itself, which is why the WAV
    // is expected to be gone after the dictation.
    recorder.compressionFails = true;
    dictate();
    ASSERT_EQ(transcriber.sent.size(), 1);
    EXPECT_TRUE(transcriber.sent[0].endsWith(".wav"));
    EXPECT_TRUE(recorder.files().isEmpty());
    EXPECT_TRUE(
        test::debugLogLines().join('\n').contains("[DictationController] Compression failed, using original WAV: Audio "
                                                  "compression failed: Audio file is not exportable"));
}

// One row of the error table: the failure the transcriber reports, the state it must lead to, and
// whether the user is asked for a key. Only a missing key asks; a key the server rejected ends in
// an error state alone.
struct MappingCase {
    const char* name;
    std::function<TranscriptionFailure()> failure;
    AppState expected;
    bool prompts;
};

TEST_F(ControllerTest, TranscriptionErrorsMapToTheirStates)
{
    // The failure carries the error's own description as its message. Kinds without a matching
    // RecordingError show that text inside transcriptionFailed, so status 500 becomes "Server
    // error (500): " followed by the body. The "transport" row has no error kind at all, and its
    // message is used directly.
    const auto fail = [](TranscriptionError e) { return TranscriptionFailure{e, e.errorDescription()}; };
    const std::vector<MappingCase> cases = {
        {"network", [&] { return fail(TranscriptionError::networkError("offline")); },
         AppState::error(RecordingError::networkError("offline")), false},
        {"server", [&] { return fail(TranscriptionError::serverError(500, "{\"error\":1}")); },
         AppState::error(RecordingError::transcriptionFailed("Server error (500): {\"error\":1}")), false},
        {"busy", [&] { return fail(TranscriptionError::alreadyInProgress()); },
         AppState::error(RecordingError::transcriptionFailed("Transcription already in progress")), false},
        {"timeout", [&] { return fail(TranscriptionError::timeout()); },
         AppState::error(RecordingError::transcriptionTimeout()), false},
        {"401", [&] { return fail(TranscriptionError::invalidAPIKey()); },
         AppState::error(RecordingError::invalidAPIKey()), false},
        {"no key", [&] { return fail(TranscriptionError::noAPIKey()); }, AppState::error(RecordingError::noAPIKey()),
         true},
        {"invalid", [&] { return fail(TranscriptionError::invalidResponse()); },
         AppState::error(RecordingError::transcriptionFailed("Invalid response from server")), false},
        {"empty", [&] { return fail(TranscriptionError::emptyTranscription()); },
         AppState::error(RecordingError::emptyTranscription()), false},
        {"missing", [&] { return fail(TranscriptionError::fileNotFound()); },
         AppState::error(RecordingError::transcriptionFailed("Audio file not found")), false},
        {"transport",
         [] {
             return TranscriptionFailure{std::nullopt, "Connection refused"};
         },
         AppState::error(RecordingError::transcriptionFailed("Connection refused")), false},
    };
    // The cases share one controller, so each must end in idle: dictate() asserts that recording
    // starts, and a start from an error state is refused.
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(c.name);
        prompts = 0;
        // Results are queued, and each dictation takes the next one.
        transcriber.results.emplace_back(unexpected(c.failure()));
        dictate();
        EXPECT_EQ(state.state(), c.expected) << state.state().traceName().toStdString();
        EXPECT_EQ(prompts, c.prompts ? 1 : 0);
        EXPECT_TRUE(history.texts.isEmpty());
        // Exactly one file: the compressed recording is kept and the WAV it came from is already
        // gone.
        EXPECT_EQ(recorder.files().size(), 1) << "a failure keeps the audio for a retry";
        controller.discardRecording();
        EXPECT_EQ(state.state(), AppState::idle());
        EXPECT_TRUE(recorder.files().isEmpty()) << "discard leaves no file behind";
    }
}

TEST_F(ControllerTest, RetryAfterCompressedFailureSendsTheCompressedFile)
{
    // The two results are used in this order, the failure by the dictation and the success by the
    // retry.
    transcriber.fail(TranscriptionError::serverError(500, "boom"));
    transcriber.succeed(QStringLiteral("second time lucky"));
    dictate();
    ASSERT_TRUE(state.state().isError());
    ASSERT_TRUE(state.state().recordingError()->isRetryable());

    controller.retryTranscription();
    // The state changes inside the call, before the event loop has run, so a retry shows at once.
    EXPECT_EQ(state.state(), AppState::transcribing());
    waitSettled();
    EXPECT_EQ(state.state(), AppState::idle());
    ASSERT_EQ(transcriber.sent.size(), 2);
    // The same path both times: the retry sends the file that was already compressed instead of
    // making another, and that file must still be on disk.
    EXPECT_EQ(transcriber.sent[0], transcriber.sent[1]);
    EXPECT_TRUE(transcriber.sentExisted[1]);
    EXPECT_EQ(history.texts, QStringList{"second time lucky"});
    EXPECT_TRUE(recorder.files().isEmpty());
}

TEST_F(ControllerTest, RefusedStartsChangeTheRightThings)
{
    recorder.micAuthorized = false;
    QStringList lines = traceOf([this] { controller.startRecording(); });
    EXPECT_EQ(lines.last(), "[DictraDesk] ERROR: No microphone permission");
    EXPECT_EQ(state.state(), AppState::error(RecordingError::microphonePermissionDenied()));
    // The refusal comes before the recorder is asked, so no file or device has been touched.
    EXPECT_EQ(recorder.startCount, 0);

    // Not idle: refused, nothing changes (the error stays).
    lines = traceOf([this] { controller.startRecording(); });
    EXPECT_EQ(lines.value(2), "[DictraDesk] - current state: error(microphonePermissionDenied)");
    EXPECT_EQ(lines.last(), "[DictraDesk] Cannot start recording - state doesn't allow it");
    lines = traceOf([this] { controller.stopRecording(); });
    EXPECT_EQ(lines.last(), "[DictraDesk] Cannot stop recording - not currently recording");
    controller.retryTranscription(); // not retryable
    EXPECT_EQ(state.state(), AppState::error(RecordingError::microphonePermissionDenied()));

    // Back to idle, with the microphone allowed again, so that the missing key is the only reason
    // left to refuse.
    controller.discardRecording();
    recorder.micAuthorized = true;
    keys.present = false;
    controller.startRecording();
    EXPECT_EQ(state.state(), AppState::error(RecordingError::noAPIKey()));
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(recorder.startCount, 0);

    controller.discardRecording();
    keys.present = true;
    // Both checks pass this time and the recorder itself fails; its message is carried into the
    // error state.
    recorder.startError = QStringLiteral("Recording already in progress");
    lines = traceOf([this] { controller.startRecording(); });
    EXPECT_EQ(lines.last(), "[DictraDesk] ERROR starting recording: Recording already in progress");
    EXPECT_EQ(state.state(), AppState::error(RecordingError::recordingFailed("Recording already in progress")));
}

TEST_F(ControllerTest, FailedStopCannotBeRetried)
{
    controller.startRecording();
    // Set after the start, so that only the stop fails.
    recorder.stopError = QStringLiteral("No recording in progress");
    controller.stopRecording();
    EXPECT_EQ(state.state(), AppState::error(RecordingError::recordingFailed("No recording in progress")));
    // With no finished audio there is nothing to send, so the retry must leave the state as it is
    // and the transcriber unused.
    controller.retryTranscription();
    EXPECT_EQ(state.state(), AppState::error(RecordingError::recordingFailed("No recording in progress")));
    EXPECT_TRUE(transcriber.sent.isEmpty());
}

TEST_F(ControllerTest, CancelDeletesTheRecordingAndReturnsToIdle)
{
    controller.startRecording();
    // Shows that a file exists while recording, so the empty list at the end is the work of the
    // cancel.
    ASSERT_EQ(recorder.files().size(), 1);
    controller.cancelRecording();
    EXPECT_EQ(state.state(), AppState::idle());
    EXPECT_EQ(recorder.cancelCount, 1);
    EXPECT_TRUE(recorder.files().isEmpty());
}

TEST_F(ControllerTest, OutputResultsBecomeNotifications)
{
    // An empty notification means that none may appear.
    struct Case {
        OutputResult result;
        QString notification;
    };
    // The first two rows differ only in the third field of the result: a paste is silent unless
    // that field is set.
    const std::vector<Case> cases = {
        {{OutputResult::Kind::pasted, {}}, {}},
        {{OutputResult::Kind::pasted, {}, true},
         "Notification: Your clipboard could not be copied in time; the dictated text stays on it"},
        {{OutputResult::Kind::debounced, {}}, {}},
        {{OutputResult::Kind::copiedToClipboard, {}}, "Notification: Copied to clipboard"},
        {{OutputResult::Kind::failed, "Could not write to clipboard"},
         "Notification: Paste failed: Could not write to clipboard"},
    };
    for (const Case& c : cases) {
        output.result = c.result;
        // Emptied for each case, so that the count below concerns this dictation only.
        history.texts.clear();
        const QStringList lines = traceOf([this] { dictate(); });
        const QStringList notes = lines.filter(QRegularExpression("^Notification: "));
        // Whole lists are compared, so a second notification fails the test as surely as a missing
        // one.
        EXPECT_EQ(notes, c.notification.isEmpty() ? QStringList{} : QStringList{c.notification});
        EXPECT_EQ(history.texts.size(), 1) << "the history keeps the text whatever the output did";
    }
}

TEST_F(ControllerTest, LateResultDoesNotOverrideANewerState)
{
    transcriber.succeed(QStringLiteral("late"));
    controller.startRecording();
    controller.stopRecording();
    // The user discards while the upload is still running (not offered by the pill, but possible).
    state.setState(AppState::error(RecordingError::transcriptionTimeout()));
    // The event loop first runs here, so the result reaches the controller after the state has
    // been replaced. A success normally ends in idle; this one must leave the newer state alone.
    waitSettled();
    EXPECT_EQ(state.state(), AppState::error(RecordingError::transcriptionTimeout()));
    EXPECT_EQ(history.texts, QStringList{"late"}) << "the text is still kept and delivered";
    EXPECT_EQ(output.texts, QStringList{"late"});
}

// The user's replacements and snippets apply to the delivered text; the history keeps both, and
// an edit of the stored entries applies from the next dictation on.
TEST_F(ControllerTest, UserWordsApplyToTheDeliveredTextAndTheHistoryKeepsTheTranscript)
{
    // The rules are kept in the preferences, outside the fixture, so they are cleared before the
    // test and again before its checks.
    test::clearPreferences();
    // The doubled backslash puts the two characters \n inside the entry, where they stand for a
    // line break in the delivered text. The single \n at the end closes the entry's line.
    const QString snippets = QStringLiteral("my address => Jane Roe\\n12 Main St\n");
    controller.setTextRules(QStringLiteral("dictra desk => DictraDesk\n"), snippets);

    transcriber.succeed(QStringLiteral("I like dictra desk."));
    dictate();
    transcriber.succeed(QStringLiteral("My address."));
    dictate();
    transcriber.succeed(QStringLiteral("Nothing to change"));
    dictate();
    // Both texts are set together, so the unchanged snippets are passed again.
    controller.setTextRules(QStringLiteral("nothing => Everything\n"), snippets);
    transcriber.succeed(QStringLiteral("Nothing to change"));
    dictate();
    test::clearPreferences();

    const QStringList delivered = {"I like DictraDesk.", "Jane Roe\n12 Main St", "Nothing to change",
                                   "Everything to change"};
    EXPECT_EQ(output.texts, delivered);
    EXPECT_EQ(history.texts, delivered);
    // An original is kept only where the rules changed something, so the third entry is empty. The
    // same transcript is changed under the edited rules, and its original then appears as the
    // fourth.
    EXPECT_EQ(history.originals, (QStringList{"I like dictra desk.", "My address.", "", "Nothing to change"}));
    EXPECT_EQ(state.lastTranscription(), QStringLiteral("Everything to change"));
}

} // namespace
} // namespace dictra
