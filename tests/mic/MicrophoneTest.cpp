// SPDX-License-Identifier: MIT
// The microphone choice, the level, a stream that stops and the sound cues, on the PulseAudio
// of scripts/test-env.sh with a second virtual microphone loaded next to its "vmic": each
// microphone is fed a tone of its own, and the recording's spectrum tells which one it heard.
#include "VirtualMicrophone.h"
#include "app/Adapters.h"
#include "audio/AudioRecorder.h"
#include "audio/InputDevices.h"
#include "audio/LevelMonitor.h"
#include "audio/PulseLevelStream.h"
#include "audio/RecorderWaits.h"
#include "audio/SoundCues.h"
#include "controller/ControllerFakes.h"
#include "core/AppState.h"
#include "core/controller/DictationController.h"
#include "fakes/TestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace dictra {
namespace {

using test::cancelAndWait;
using test::startAndWait;
using test::stopAndWait;

// The two tones are far apart and neither is a multiple of the other, so an overtone of one cannot
// pass for the other in the spectrum.
constexpr double kChosenHz = 1000;
constexpr double kDefaultHz = 440;

class MicrophoneTest : public ::testing::Test {
protected:
    // A failed assertion in here makes gtest skip the test body, so the tests can rely on the
    // server, the second microphone and both tone files being there.
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("PULSE_SERVER")) << "needs the PulseAudio of scripts/test-env.sh";
        test::clearPreferences();
        ASSERT_TRUE(m_second.isLoaded());
        ASSERT_TRUE(test::writeTone(m_scratch.filePath(QStringLiteral("chosen.wav")), kChosenHz, 3));
        ASSERT_TRUE(test::writeTone(m_scratch.filePath(QStringLiteral("default.wav")), kDefaultHz, 3));
        // A loaded module is not enough: the tests choose the microphone by its id, so it must
        // first appear in the device list.
        ASSERT_TRUE(QTest::qWaitFor([this] { return listed(m_second.source()); }, 5000));
    }
    // Keeps settings made by one test from reaching the next.
    void TearDown() override { test::clearPreferences(); }

    // Asks for a fresh list on each call, so it can be polled while sources come and go.
    static bool listed(const QString& id)
    {
        for (const InputDevice& d : InputDevices::list()) {
            if (d.id == id.toUtf8())
                return true;
        }
        return false;
    }

    // Records for about 1.2 s while each microphone hears its own tone; the WAV file's samples.
    std::vector<qint16> recordBothTones(AudioRecorder& recorder)
    {
        // Both microphones are fed at once, each through its own sink. Silence on the wrong one
        // would let a mix-up go unnoticed; a different tone shows it.
        std::unique_ptr<QProcess> chosen(
            test::playInto(m_second.sink(), m_scratch.filePath(QStringLiteral("chosen.wav"))));
        std::unique_ptr<QProcess> fallback(
            test::playInto(QStringLiteral("vspk"), m_scratch.filePath(QStringLiteral("default.wav"))));
        QTest::qWait(300); // both tones are playing
        auto wav = startAndWait(recorder);
        EXPECT_TRUE(wav) << (wav ? "" : wav.error().description.toStdString());
        // On failure the result is empty, and the caller's size check stops the test. The two
        // players end with their QProcess objects.
        if (!wav)
            return {};
        EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.capturedFrames() >= 16000; }, 5000));
        auto stopped = stopAndWait(recorder);
        EXPECT_TRUE(stopped);
        // The players are stopped only after the recorder, so the recording has no silent tail
        // that would lower its measured level.
        chosen->kill();
        fallback->kill();
        chosen->waitForFinished();
        fallback->waitForFinished();
        return test::wavSamples(wav.value());
    }

    QTemporaryDir m_scratch;
    test::VirtualMicrophone m_second{QStringLiteral("vmic2")};
};

TEST_F(MicrophoneTest, RecordsTheChosenMicrophoneOrTheDefaultWithANoticeWhenItIsMissing)
{
    AudioRecorder recorder;
    QSignalSpy missing(&recorder.monitor(), &CaptureMonitor::inputDeviceMissing);
    const struct {
        const char* chosen;
        double heardHz;
        double otherHz;
        // Rows: a chosen device that exists, no choice at all, and a choice that is missing. The
        // last two both record the default, but only the missing one owes the user a notice.
        int notices;
    } cases[] = {
        {"vmic2", kChosenHz, kDefaultHz, 0},
        {"", kDefaultHz, kChosenHz, 0},
        {"usb-headset-that-is-not-there", kDefaultHz, kChosenHz, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        recorder.monitor().setChosenDevice(c.chosen);
        // One recorder and one spy serve all rows, so earlier notices are dropped before each
        // recording.
        missing.clear();
        const std::vector<qint16> samples = recordBothTones(recorder);
        ASSERT_GE(samples.size(), 16000u);
        // The level is checked first, as the spectrum of a nearly silent file would say nothing
        // about which microphone was heard.
        EXPECT_GT(test::rmsOf(samples), 0.1);
        EXPECT_GT(test::powerAt(samples, c.heardHz), 0.5);
        EXPECT_LT(test::powerAt(samples, c.otherHz), 0.05);
        EXPECT_EQ(missing.size(), c.notices);
    }
}

TEST_F(MicrophoneTest, TheDeviceListFollowsSourcesComingAndGoing)
{
    InputDevices devices;
    QSignalSpy changed(&devices, &InputDevices::changed);
    {
        // The inner block bounds the microphone's life: its source goes away when the block ends,
        // which the second half of the test waits for.
        test::VirtualMicrophone third(QStringLiteral("vmic3"));
        ASSERT_TRUE(third.isLoaded());
        ASSERT_TRUE(QTest::qWaitFor([&] { return listed(QStringLiteral("vmic3")); }, 5000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !changed.isEmpty(); }, 2000)) << "no announcement of the new source";
    }
    // Forgets the announcements of the arrival, so the departure has to bring one of its own.
    changed.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listed(QStringLiteral("vmic3")); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !changed.isEmpty(); }, 2000)) << "no announcement of the gone source";
    int defaults = 0;
    for (const InputDevice& d : InputDevices::list())
        defaults += d.isDefault ? 1 : 0;
    // After a source has come and gone, exactly one device must be marked as the default, neither
    // none nor two.
    EXPECT_EQ(defaults, 1);
}

TEST_F(MicrophoneTest, LevelsRiseWithTheSignalInTheRecordingAndTheSettingsMeter)
{
    AudioRecorder recorder;
    recorder.monitor().setChosenDevice("vmic2");
    std::vector<float> recorded;
    QObject::connect(&recorder.monitor(), &CaptureMonitor::levelChanged,
                     [&](AudioLevel level) { recorded.push_back(level.rms); });
    LevelMonitor meter;
    std::vector<float> metered;
    QObject::connect(&meter, &LevelMonitor::levelChanged, [&](AudioLevel level) { metered.push_back(level.peak); });
    // Started before any tone plays, so the first readings give the silent baseline.
    meter.start("vmic2");
    ASSERT_TRUE(meter.isRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return metered.size() >= 4; }, 5000));
    EXPECT_LT(*std::max_element(metered.begin(), metered.end()), 0.01f) << "silence";

    // Leaves out the silent readings; from here the meter and the recorder listen to the same
    // microphone at the same time.
    metered.clear();
    recordBothTones(recorder);
    // Ten readings at 50 ms each stand for half a second of recording.
    ASSERT_GE(recorded.size(), 10u) << "a reading every 50 ms";
    EXPECT_GT(*std::max_element(recorded.begin(), recorded.end()), 0.2f);
    ASSERT_FALSE(metered.empty());
    // The meter's peak is held to a higher limit than the recorder's RMS: for a sine the peak is
    // about 1.41 times the RMS, so an RMS of 0.2 goes with a peak of about 0.28.
    EXPECT_GT(*std::max_element(metered.begin(), metered.end()), 0.3f);
    meter.stop();
    EXPECT_FALSE(meter.isRunning());
}

TEST_F(MicrophoneTest, TheMeterStreamReportsASourceOrServerItCannotUse)
{
    const QByteArray server = qgetenv("PULSE_SERVER");
    const struct {
        const char* name;
        QByteArray source;
        QByteArray server;
    } cases[] = {
        {"unknown source", "no.such.source", server},
        {"no server", {}, "unix:" + m_scratch.filePath(QStringLiteral("no-server")).toUtf8()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The variable is changed for the whole process, so it is put back right after open(),
        // before any check can leave the loop body.
        qputenv("PULSE_SERVER", c.server);
        auto opened = PulseLevelStream::open(c.source, LevelMonitor::kWindowMs);
        qputenv("PULSE_SERVER", server);
        // Both outcomes are accepted: an immediate error must carry a text, and a stream that
        // opens must report the failure later through its signal.
        if (!opened) { // libpulse may know at once
            EXPECT_FALSE(opened.error().isEmpty());
            continue;
        }
        std::unique_ptr<PulseLevelStream> stream = std::move(opened).value();
        QSignalSpy failed(stream.get(), &PulseLevelStream::failed);
        QSignalSpy readings(stream.get(), &PulseLevelStream::levelChanged);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !failed.isEmpty(); }, 5000));
        EXPECT_EQ(failed.size(), 1) << "one report, however many parts of the stream end";
        // A stream that never worked must not deliver a level, which a meter would show as real
        // silence.
        EXPECT_TRUE(readings.isEmpty());
    }
}

TEST_F(MicrophoneTest, ASuspendedSourceEndsTheRecordingInTheErrorAndRetrySendsTheAudio)
{
    AudioRecorder recorder;
    recorder.monitor().setChosenDevice("vmic2");
    RecorderAdapter port(recorder);
    AppStateManager state;
    test::FakeTranscriber transcriber;
    test::FakeOutput output;
    test::FakeHistory history;
    test::FakeKeys keys;
    DictationController controller(state, {port, transcriber, output, history, keys});
    // This connection is the path under test: the monitor notices the stall, and the controller
    // turns it into the error state.
    QObject::connect(&recorder.monitor(), &CaptureMonitor::streamStalled, &controller,
                     &DictationController::captureStalled);

    std::unique_ptr<QProcess> tone(test::playInto(m_second.sink(), m_scratch.filePath(QStringLiteral("chosen.wav"))));
    controller.startRecording();
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.state() == AppState::recording(); }, 5000))
        << state.state().traceName().toStdString();
    // Makes sure there is audio to rescue before the source is suspended; the kept file is checked
    // against the same 8000 frames.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.capturedFrames() >= 8000; }, 5000));
    ASSERT_TRUE(test::pactl({QStringLiteral("suspend-source"), QStringLiteral("vmic2"), QStringLiteral("1")}));
    // The result is stored rather than asserted at once, so the source is resumed and the player
    // stopped even when the error never came.
    const bool ended = QTest::qWaitFor([&] { return state.state().isError(); }, 6000);
    test::pactl({QStringLiteral("suspend-source"), QStringLiteral("vmic2"), QStringLiteral("0")});
    tone->kill();
    tone->waitForFinished();
    ASSERT_TRUE(ended) << state.state().traceName().toStdString();
    EXPECT_EQ(state.state().recordingError()->errorDescription(),
              QStringLiteral("The microphone stopped sending audio"));
    // The error must leave the recording's path in the state, as the retry has nothing else to
    // send.
    ASSERT_TRUE(state.currentRecordingPath());
    const std::vector<qint16> kept = test::wavSamples(*state.currentRecordingPath());
    EXPECT_GE(kept.size(), 8000u);
    // The saved part must hold the tone itself, not merely enough samples.
    EXPECT_GT(test::powerAt(kept, kChosenHz), 0.3);

    // Set up before the retry, so the spy is listening when the signal comes.
    QSignalSpy settled(&controller, &DictationController::transcriptionSettled);
    controller.retryTranscription();
    ASSERT_TRUE(settled.wait(10000));
    EXPECT_EQ(state.state(), AppState::idle());
    ASSERT_EQ(transcriber.sent.size(), 1);
    // What goes out is an .m4a file and not the WAV that was read above, so the retry has to
    // convert the kept recording first.
    EXPECT_TRUE(transcriber.sent[0].endsWith(QStringLiteral(".m4a")));
    EXPECT_TRUE(transcriber.sentExisted[0]);
}

TEST_F(MicrophoneTest, TheStartCueSoundsButNeverLandsInTheRecording)
{
    // The session's default sink feeds its default microphone: the cue goes straight into it.
    AudioRecorder recorder;
    // Tells the capture side that cues are on; the cue player has a switch of its own below. The
    // second half turns off only this one.
    recorder.monitor().setSoundCuesEnabled(true);
    AppStateManager state;
    SoundCues cues(state);
    cues.setEnabled(true);
    QSignalSpy played(&cues, &SoundCues::cuePlayed);
    // The capture is already running when the state changes and triggers the cue, so the cue
    // really falls into the recording time.
    auto wav = startAndWait(recorder);
    ASSERT_TRUE(wav);
    state.startRecording();
    // No event loop runs in between: the cue must be played within the state change itself.
    ASSERT_EQ(played.size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.capturedFrames() >= 12000; }, 5000));
    ASSERT_TRUE(stopAndWait(recorder));
    // The state moves on only after the recorder has stopped, so the stop cue cannot get into the
    // file.
    state.stopRecording(wav.value());
    EXPECT_EQ(played.size(), 2) << "the stop cue, after the capture";
    const std::vector<qint16> samples = test::wavSamples(wav.value());
    ASSERT_GE(samples.size(), 12000u);
    EXPECT_LT(test::rmsOf(samples), 0.002) << "the cue was recorded";

    // Without the guard the same cue is plainly there: the check above can see it.
    recorder.monitor().setSoundCuesEnabled(false);
    auto open = startAndWait(recorder);
    ASSERT_TRUE(open);
    // Plays the cue directly, without a state change. No tone runs in this test, so any level
    // measured comes from the cue.
    cues.play(SoundCues::Cue::start);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.capturedFrames() >= 12000; }, 5000));
    ASSERT_TRUE(stopAndWait(recorder));
    // The limit is five times the 0.002 allowed above, so a recorded cue and a suppressed one
    // cannot be confused.
    EXPECT_GT(test::rmsOf(test::wavSamples(open.value())), 0.01);
}

} // namespace
} // namespace dictra
