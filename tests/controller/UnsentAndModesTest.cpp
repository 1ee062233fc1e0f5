// SPDX-License-Identifier: MIT
// The hotkey's recording modes, the maximum length, a capture that stops delivering, the
// missing-microphone notice and the unsent list, on the controller with fake components.
#include "controller/ControllerFakes.h"
#include "core/controller/DictationController.h"
#include "core/settings/Settings.h"
#include "fakes/StoredPreferences.h"
#include "fakes/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace dictra {
namespace {

using test::FakeHistory;
using test::FakeKeys;
using test::FakeOutput;
using test::FakeRecorder;
using test::FakeTranscriber;

// Filler with no WAV header; the test that depends on a recording's length puts wavOf() in its
// place.
const QByteArray kAudio(400, 'a');

class ModesTest : public ::testing::Test {
protected:
    // Only the first five ports are given; the optional ones after keys stay at their defaults, so
    // texts arrive here without a clean-up service.
    ModesTest()
        : recorder(dir.path()),
          controller(state, DictationController::Ports{recorder, transcriber, output, history, keys})
    {
        recorder.audio = kAudio;
    }

    void waitSettled(int count = 1)
    {
        // The spy sees only what is emitted from here on, so call this right after the action,
        // before anything runs the event loop. The count starts at zero on each call.
        QSignalSpy settled(&controller, &DictationController::transcriptionSettled);
        // A failed ASSERT leaves only this helper, and the test that called it carries on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return settled.size() >= count; }, 5000));
    }

    // A dictation that fails at the service and keeps its audio in the error state.
    QString failedDictation()
    {
        // Queues one failure, taken by the dictation below. An unused earlier result would be
        // taken first, so the script has to be empty here.
        transcriber.fail(TranscriptionError::serverError(500, QStringLiteral("down")));
        controller.startRecording();
        controller.stopRecording();
        waitSettled();
        // Returns the path of the kept recording, which is the key tests use to find it in the
        // unsent list; empty when no audio was kept.
        return state.currentRecordingPath().value_or(QString());
    }

    QTemporaryDir dir;
    AppStateManager state;
    FakeRecorder recorder;
    FakeTranscriber transcriber;
    FakeOutput output;
    FakeHistory history;
    FakeKeys keys;
    // Last in the list, so it is destroyed first, while the ports it works with still exist.
    DictationController controller;
};

TEST_F(ModesTest, ToggleModeStartsAndStopsOnPressesAndHoldModeOnPressAndRelease)
{
    // The argument picks the mode: true is toggle, where a second press stops; false is hold,
    // where only the release stops.
    controller.hotkeyPressed(true);
    EXPECT_EQ(state.state(), AppState::recording());
    controller.hotkeyPressed(true);
    EXPECT_EQ(state.state(), AppState::transcribing());
    waitSettled();
    EXPECT_EQ(output.texts, QStringList{"hello"});

    controller.hotkeyPressed(false);
    EXPECT_EQ(state.state(), AppState::recording());
    controller.hotkeyPressed(false); // a second press of a held key changes nothing
    EXPECT_EQ(state.state(), AppState::recording());
    controller.hotkeyReleased();
    EXPECT_EQ(state.state(), AppState::transcribing());
    waitSettled();
    // One start for each mode: the repeated press in hold mode did not reach the recorder.
    EXPECT_EQ(recorder.startCount, 2);
}

TEST_F(ModesTest, MaximumLengthStopsSendsAndTellsTheUser)
{
    QSignalSpy notices(&controller, &DictationController::notice);
    controller.setMaximumLength(std::chrono::milliseconds(50));
    controller.startRecording();
    // Nothing in the test stops the recording, so leaving the recording state proves the limit did
    // it.
    ASSERT_TRUE(QTest::qWaitFor([this] { return state.state().kind() != AppState::Kind::recording; }, 3000));
    waitSettled();
    EXPECT_EQ(output.texts, QStringList{"hello"});
    ASSERT_EQ(notices.size(), 1);
    // The same text goes out twice, as the signal's first argument and as the notice kept in the
    // state.
    EXPECT_EQ(state.notice(), notices[0][0].toString());
    EXPECT_TRUE(state.notice().contains(QStringLiteral("maximum length")));
}

TEST_F(ModesTest, MaximumLengthPreferenceDefaultsToTenMinutesAndRefusesNonsense)
{
    test::clearPreferences();
    // The case with nothing stored has to come first, since each stored value stays until the next
    // one overwrites it. Zero, negative and non-numeric values fall back to 10, while 600 is cut
    // to 60.
    const struct {
        const char* stored;
        int minutes;
    } cases[] = {{nullptr, 10}, {"3", 3}, {"0", 10}, {"-4", 10}, {"many", 10}, {"600", 60}};
    for (const auto& c : cases) {
        if (c.stored)
            prefs::writeText(QString::fromLatin1(prefs::kMaxRecordingMinutes), QString::fromLatin1(c.stored));
        // A new Settings for each case, read after the value was written.
        EXPECT_EQ(Settings().maximumLength().count(), c.minutes) << (c.stored ? c.stored : "-");
    }
    test::clearPreferences();
}

// The recorder answers later (an audio server taking its time): nothing waits for it. A release
// before the start was answered ends the recording as soon as it has begun; a cancel before it
// deletes the recording; a stop shows the spinner at once and transcribes once the file is
// complete; a refused start or stop ends in its error.
TEST_F(ModesTest, ARecorderThatAnswersLaterIsNeverWaitedForAndKeepsTheOrderOfTheKeys)
{
    // From here each start and stop waits in the fake's queue until answer() is called, so the
    // test decides the order of events.
    recorder.holdAnswers = true;

    controller.hotkeyPressed(false);
    EXPECT_EQ(state.state(), AppState::idle()) << "not recording before the microphone is open";
    controller.hotkeyPressed(false); // the key repeating: no second start
    controller.hotkeyReleased();
    // The fake counts a start when it is asked, not when it is answered, so this shows that the
    // repeated press asked for nothing.
    EXPECT_EQ(recorder.startCount, 1);
    EXPECT_EQ(recorder.stopCount, 0);
    // The early release was remembered: this answer makes the controller stop at once. That stop's
    // own answer is held in turn, so there is no complete file yet and nothing may be sent.
    ASSERT_TRUE(recorder.answer()); // started
    EXPECT_EQ(state.state(), AppState::transcribing()) << "released before it began: stopped at once";
    EXPECT_EQ(recorder.stopCount, 1);
    EXPECT_TRUE(transcriber.sent.isEmpty()) << "sent before the file was complete";
    ASSERT_TRUE(recorder.answer()); // stopped
    waitSettled();
    EXPECT_EQ(output.texts, QStringList{"hello"});

    controller.startRecording();
    controller.cancelRecording();
    // The start is answered although the dictation was cancelled; the late answer must not bring
    // the recording state back.
    ASSERT_TRUE(recorder.answer());
    EXPECT_EQ(state.state(), AppState::idle());
    EXPECT_EQ(recorder.cancelCount, 1);
    // Still 1 from the first dictation, so the cancelled one was never stopped, only cancelled.
    EXPECT_EQ(recorder.stopCount, 1);

    recorder.startError = QStringLiteral("The audio server did not open the microphone in time");
    controller.startRecording();
    // A refusal that has not been answered yet shows nothing; the error comes with the answer.
    EXPECT_EQ(state.state(), AppState::idle());
    ASSERT_TRUE(recorder.answer());
    ASSERT_TRUE(state.state().isError());
    EXPECT_EQ(state.state().recordingError()->errorDescription(),
              QStringLiteral("Recording failed: The audio server did not open the microphone in time"));
    // Clears the error, as a failure without audio would refuse the next start.
    controller.discardRecording();
    recorder.startError.reset();

    recorder.stopError = QStringLiteral("The audio capture did not stop in time");
    controller.startRecording();
    ASSERT_TRUE(recorder.answer());
    EXPECT_EQ(state.state(), AppState::recording());
    controller.stopRecording();
    // The state changes on the request, before the recorder has said whether the stop worked.
    EXPECT_EQ(state.state(), AppState::transcribing());
    ASSERT_TRUE(recorder.answer());
    ASSERT_TRUE(state.state().isError());
    EXPECT_TRUE(state.state().recordingError()->errorDescription().contains(
        QStringLiteral("The audio capture did not stop in time")));
    EXPECT_TRUE(state.state().recordingError()->isRetryable()) << "the captured audio is kept for Retry";
    // The queue is empty, so the controller asked for no start or stop beyond those answered
    // above.
    EXPECT_FALSE(recorder.answer());
}

TEST_F(ModesTest, StalledCaptureEndsInTheErrorKeepingTheAudioAndRetrySendsIt)
{
    controller.startRecording();
    // Set after the start, so the recording begins normally and only the stop that
    // captureStalled() brings about fails.
    recorder.stopError = QStringLiteral("The microphone stopped sending audio");
    controller.captureStalled();
    ASSERT_TRUE(state.state().isError());
    EXPECT_EQ(state.state().recordingError()->errorDescription(),
              QStringLiteral("The microphone stopped sending audio"));
    ASSERT_TRUE(state.currentRecordingPath());
    EXPECT_TRUE(QFile::exists(*state.currentRecordingPath()));

    // stopError is still set, but a retry sends the kept file and asks the recorder for no stop.
    controller.retryTranscription();
    waitSettled();
    EXPECT_EQ(state.state(), AppState::idle());
    EXPECT_EQ(output.texts, QStringList{"hello"});
    EXPECT_TRUE(recorder.files().isEmpty());
}

// Three reports from two devices give two notices, as the repeat for the same device is swallowed.
TEST_F(ModesTest, MissingMicrophoneIsToldOncePerDevice)
{
    QSignalSpy notices(&controller, &DictationController::notice);
    controller.inputDeviceMissing(QStringLiteral("usb-headset"));
    controller.inputDeviceMissing(QStringLiteral("usb-headset"));
    controller.inputDeviceMissing(QStringLiteral("other"));
    EXPECT_EQ(notices.size(), 2);
    EXPECT_TRUE(state.notice().contains(QStringLiteral("default microphone")));
}

TEST_F(ModesTest, AStartOverAFailureWithAudioSetsItAsideAndRecordsAtOnce)
{
    const QString failed = failedDictation();
    ASSERT_TRUE(state.state().isError());
    // The press does two things at once: it moves the failed recording to the unsent list and
    // starts a new one, with no step in between for the user.
    controller.hotkeyPressed(false);
    EXPECT_EQ(state.state(), AppState::recording());
    ASSERT_EQ(controller.unsent().entries().size(), 1);
    EXPECT_EQ(controller.unsent().entries()[0].wavPath, failed);
    EXPECT_TRUE(controller.unsent().entries()[0].reason.startsWith(QStringLiteral("Transcription failed")));
}

TEST_F(ModesTest, AFailureWithoutAudioStillRefusesTheStart)
{
    // Without a key the start ends in an error before any audio exists, so there is nothing to set
    // aside and a new start is not allowed to replace the message.
    keys.present = false;
    controller.startRecording();
    ASSERT_TRUE(state.state().isError());
    keys.present = true;
    // The key is back, but the error still stands in the way; it has to be dismissed first.
    controller.startRecording();
    EXPECT_TRUE(state.state().isError());
    EXPECT_TRUE(controller.unsent().isEmpty());
}

// Builds two unsent dictations, sends one and discards the other, so the empty folder at the end
// covers both ways out of the list.
TEST_F(ModesTest, SendingAnUnsentDictationCopiesItWithoutPastingAndDiscardLeavesNoFile)
{
    const QString first = failedDictation();
    controller.startRecording(); // sets it aside
    // Drops only the new recording and returns to idle; the one set aside keeps its audio.
    controller.cancelRecording();
    const QString second = failedDictation();
    controller.startRecording();
    controller.cancelRecording();
    ASSERT_EQ(controller.unsent().entries().size(), 2);

    transcriber.succeed(QStringLiteral("from before"));
    controller.sendUnsent(first);
    // An unsent dictation settles through the same signal as an ordinary one.
    waitSettled();
    EXPECT_EQ(output.copied, QStringList{"from before"});
    EXPECT_TRUE(output.texts.isEmpty()) << "an unsent dictation is never pasted";
    EXPECT_EQ(history.texts, QStringList{"from before"});
    EXPECT_EQ(state.notice(), QStringLiteral("An unsent dictation was transcribed and copied to the clipboard"));

    controller.discardUnsent(second);
    EXPECT_TRUE(controller.unsent().isEmpty());
    EXPECT_TRUE(recorder.files().isEmpty()) << recorder.files().join(',').toStdString();
}

TEST_F(ModesTest, AnUnsentDictationGetsTheUsersWordsToo)
{
    test::clearPreferences();
    // A rule is written as heard => wanted, one on each line. Here "k8s, from before" becomes
    // "Kubernetes, from before", with the comma after the word left alone.
    controller.setTextRules(QStringLiteral("k8s => Kubernetes\n"), QString());
    const QString wav = failedDictation();
    controller.startRecording(); // sets it aside
    controller.cancelRecording();
    transcriber.succeed(QStringLiteral("k8s, from before"));
    controller.sendUnsent(wav);
    waitSettled();
    test::clearPreferences();
    EXPECT_EQ(output.copied, QStringList{"Kubernetes, from before"});
    EXPECT_EQ(history.texts, QStringList{"Kubernetes, from before"});
    // The history keeps the service's own wording next to the corrected text.
    EXPECT_EQ(history.originals, QStringList{"k8s, from before"});
}

TEST_F(ModesTest, AFailedSendComesBackWithItsReason)
{
    const QString failed = failedDictation();
    controller.startRecording();
    controller.cancelRecording();
    transcriber.fail(TranscriptionError::invalidAPIKey());
    controller.sendUnsent(failed);
    // Checked before the event loop runs, so the answer is still out: an entry being sent stays in
    // the list and is only marked.
    EXPECT_TRUE(controller.unsent().entries()[0].sending);
    waitSettled();
    ASSERT_EQ(controller.unsent().entries().size(), 1);
    EXPECT_FALSE(controller.unsent().entries()[0].sending);
    // The reason of the latest attempt replaces the server error from the first one.
    EXPECT_EQ(controller.unsent().entries()[0].reason, QStringLiteral("Invalid API key"));
    EXPECT_FALSE(UnsentDictations::audioFileOf(failed).isEmpty());
}

// Two unsent dictations are sent and an ordinary one follows while the first send is still out.
// The expected order is first unsent, ordinary, second unsent.
TEST_F(ModesTest, OneTranscriptionAtATimeWithTheLiveDictationFirst)
{
    QStringList unsent;
    for (int i = 0; i < 2; ++i) {
        unsent << failedDictation();
        controller.startRecording();
        controller.cancelRecording();
    }
    // Drops the two failed sends from the log, so the positions below start at 0.
    transcriber.sent.clear();
    controller.sendUnsent(unsent[0]);
    controller.sendUnsent(unsent[1]);
    controller.startRecording();
    controller.stopRecording(); // waits for the first send, then goes before the second
    // All three settle after this point, since the event loop has not run since the first send.
    waitSettled(3);
    ASSERT_EQ(transcriber.sent.size(), 3);
    // Compared without the suffix, because the file sent may be the compressed M4A and not the
    // WAV.
    EXPECT_TRUE(
        transcriber.sent[0].startsWith(QFileInfo(unsent[0]).path() + '/' + QFileInfo(unsent[0]).completeBaseName()));
    EXPECT_TRUE(transcriber.sent[2].contains(QFileInfo(unsent[1]).completeBaseName()));
    // The ordinary dictation is the only one pasted; the two unsent ones are only copied.
    EXPECT_EQ(output.texts.size(), 1);
    EXPECT_EQ(output.copied.size(), 2);
    EXPECT_TRUE(controller.unsent().isEmpty());
}

// 16 kHz mono 16-bit PCM: the header of a WAV file holding the given seconds of silence.
QByteArray wavOf(double seconds)
{
    // 16000 samples of two bytes make 32000 bytes a second, so 1.5 seconds give 48000 bytes.
    const quint32 data = quint32(seconds * 32000);
    // Writes the lowest byte first, as WAV requires on any machine: 16000 is 0x3E80 and comes out
    // as 80 3E 00 00.
    const auto le = [](quint32 v, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i)
            out += char((v >> (8 * i)) & 0xFF);
        return out;
    };
    const auto le32 = [&le](quint32 v) { return le(v, 4); };
    const auto le16 = [&le](quint32 v) { return le(v, 2); };
    // The 36 counts the header bytes that follow the size field, so 48000 bytes of data give
    // 48036. The data size must match the bytes appended, as a length can be worked out from it.
    return "RIFF" + le32(36 + data) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(16000) + le32(32000) + le16(2) +
           le16(16) + "data" + le32(data) + QByteArray(qsizetype(data), '\0');
}

TEST_F(ModesTest, TheEntryKeepsTheServicesSecondsElseTheRecordingsLengthAndTheModel)
{
    // Set before the start, because the fake writes the file when recording begins.
    recorder.audio = wavOf(1.5);
    // Queued directly, since succeed() takes only a text and this case needs seconds and a model
    // as well.
    transcriber.results.emplace_back(Transcript(QStringLiteral("counted"), 2.75, QStringLiteral("gpt-transcribe")));
    controller.startRecording();
    controller.stopRecording();
    waitSettled();
    transcriber.results.emplace_back(Transcript(QStringLiteral("measured"), std::nullopt, QStringLiteral("whisper-1")));
    controller.startRecording();
    controller.stopRecording();
    waitSettled();
    ASSERT_EQ(history.texts, (QStringList{QStringLiteral("counted"), QStringLiteral("measured")}));
    // The service's 2.75 wins although the file holds 1.5 seconds; the second answer has no
    // seconds, so its length comes from the recording.
    EXPECT_EQ(history.durations[0], 2.75);
    EXPECT_EQ(history.durations[1], 1.5);
    EXPECT_EQ(history.models, (QStringList{QStringLiteral("gpt-transcribe"), QStringLiteral("whisper-1")}));
}

// Unlike a server error, this failure puts the dictation in the unsent list straight away, without
// waiting for a new start to set it aside.
TEST_F(ModesTest, AModelTheServiceNoLongerOffersKeepsTheAudioUntilOneSendAfterTheSwitch)
{
    transcriber.fail(TranscriptionError::modelNotFound(QStringLiteral("gpt-4o-transcribe")));
    controller.startRecording();
    controller.stopRecording();
    waitSettled();

    // The pill shows the message, with no Retry (the same request cannot succeed) but Settings.
    ASSERT_TRUE(state.state().isError());
    // A copy, so the error can still be compared after the state has moved on.
    const RecordingError error = *state.state().recordingError();
    EXPECT_EQ(error.errorDescription(),
              QStringLiteral("The service does not offer the model gpt-4o-transcribe to this key (it may have been "
                             "retired, or your project has no access to it). Choose another model in Settings."));
    EXPECT_FALSE(error.isRetryable());
    EXPECT_TRUE(error.needsSettings());
    // The dictation already waits in the unsent list, with its audio.
    const QString wav = state.currentRecordingPath().value_or(QString());
    ASSERT_EQ(controller.unsent().entries().size(), 1);
    EXPECT_EQ(controller.unsent().entries()[0].wavPath, wav);
    EXPECT_EQ(controller.unsent().entries()[0].reason, error.errorDescription());
    EXPECT_FALSE(UnsentDictations::audioFileOf(wav).isEmpty());

    // Dismissing the message leaves the audio where it is.
    controller.discardRecording();
    EXPECT_EQ(state.state(), AppState::idle());
    // Still a single entry: dismissing the error neither removes the dictation nor lists it a
    // second time.
    ASSERT_EQ(controller.unsent().entries().size(), 1);
    EXPECT_FALSE(UnsentDictations::audioFileOf(wav).isEmpty());

    // Another model chosen, one Send brings the text back.
    transcriber.succeed(QStringLiteral("back again"));
    controller.sendUnsent(wav);
    waitSettled();
    EXPECT_EQ(output.copied, QStringList{QStringLiteral("back again")});
    EXPECT_EQ(history.texts, QStringList{QStringLiteral("back again")});
    EXPECT_TRUE(controller.unsent().isEmpty());
    // The text was delivered, so neither the WAV nor a compressed copy may stay behind.
    EXPECT_TRUE(recorder.files().isEmpty()) << recorder.files().join(',').toStdString();
}

// The error on show and the entry in the list are the same recording here, so sending the entry
// also has to clear the error.
TEST_F(ModesTest, SendingTheDictationThePillShowsEndsItsFailure)
{
    transcriber.fail(TranscriptionError::modelNotFound(QStringLiteral("whisper-1")));
    controller.startRecording();
    controller.stopRecording();
    waitSettled();
    ASSERT_TRUE(state.state().isError());
    transcriber.succeed(QStringLiteral("sent from the list"));
    controller.sendUnsent(controller.unsent().entries()[0].wavPath);
    // Checked before the answer arrives: the error ends when the send begins, not when it
    // succeeds.
    EXPECT_EQ(state.state(), AppState::idle());
    waitSettled();
    // Copied like other unsent dictations, even though its failure was still on show a moment ago.
    EXPECT_EQ(output.copied, QStringList{QStringLiteral("sent from the list")});
}

} // namespace
} // namespace dictra
