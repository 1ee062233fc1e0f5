// SPDX-License-Identifier: MIT
// The recorder against the real audio stack of the test session: PulseAudio's virtual microphone
// "vmic", fed with speech played into the sink "vspk".
#include "audio/AudioRecorder.h"

#include "AudioFiles.h"
#include "RecorderWaits.h"
#include "fakes/TestSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <sndfile.h>

using namespace dictra;
using namespace dictra::test;

namespace {

constexpr double silenceFloorRms = 300.0; // the keep-alive stream plays exact zeros

// Runs espeak-ng on the first call only: a function-local static is initialised once, so later
// calls return the same path. The directory is declared before the path because the lambda writes
// into it, and it lives until the process exits. The exit code isn't looked at here; SetUp checks
// that the file exists.
QString speechFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("speech.wav"));
        QProcess::execute(QStringLiteral("espeak-ng"),
                          {QStringLiteral("-w"), p, QStringLiteral("Testing the dictation recorder, one two three.")});
        return p;
    }();
    return path;
}

// Plays the speech into the virtual microphone; waits for the player to finish.
void playSpeech()
{
    QProcess player;
    player.start(QStringLiteral("paplay"), {QStringLiteral("--device=vspk"), speechFile()});
    // A failed ASSERT returns from this helper only. The calling test goes on with the failure
    // recorded, so its later checks still run.
    ASSERT_TRUE(player.waitForFinished(20000));
    ASSERT_EQ(player.exitCode(), 0) << player.readAllStandardError().constData();
}

// Polls every 5 ms and gives up silently after 5 s, so a caller that depends on the count has to
// check it afterwards. It sleeps without running the event loop, which means the count has to
// advance on another thread. At the WAV's 16 kHz, 1600 frames are 0.1 s and 8000 are 0.5 s.
void waitForFrames(const AudioRecorder& recorder, qint64 frames)
{
    QElapsedTimer t;
    t.start();
    while (recorder.capturedFrames() < frames && t.elapsed() < 5000)
        QThread::msleep(5);
}

class AudioRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo::exists(speechFile()));
        // The log must start empty: one test expects exactly one line after compressing, another
        // expects none after a failure.
        clearDebugLog();
        dir = recorder.recordingsDirectory();
    }
    // Runs even when a test stopped at a failed ASSERT, possibly in the middle of a recording. The
    // cancel comes first so that no capture is still writing into the folder when it is removed.
    void TearDown() override
    {
        cancelAndWait(recorder);
        QDir(dir).removeRecursively();
    }
    // Names without their path, subfolders left out. A folder that doesn't exist gives an empty
    // list too, so an isEmpty() check also holds when no recording has created it yet.
    QStringList filesInFolder() const { return QDir(dir).entryList(QDir::Files); }

    AudioRecorder recorder;
    QString dir;
};

TEST_F(AudioRecorderTest, MicrophoneIsAuthorisedWhenTheServerOffersAnInput)
{
    EXPECT_TRUE(AudioRecorder::microphoneAuthorized());
    QFuture<bool> answer = recorder.requestPermission();
    // Blocks this thread without running its event loop, so the answer has to be produced without
    // help from that loop.
    answer.waitForFinished();
    EXPECT_TRUE(answer.result());
}

// One parameter set of RecordSpeechTest. The name becomes part of the test's name, so it must be
// unique and made of letters, digits or underscores; a format of nullopt leaves the capture format
// without an override.
struct CaptureCase {
    const char* name;
    std::optional<CaptureFormat> format;
};

class RecordSpeechTest : public AudioRecorderTest, public ::testing::WithParamInterface<CaptureCase> {};

TEST_P(RecordSpeechTest, RecordsSpeechAndCompressesItToM4A)
{
    recorder.setCaptureFormatOverride(GetParam().format);
    QElapsedTimer clock;
    auto started = startAndWait(recorder);
    // Started only once the recorder has reported its start, so the time spent opening the stream
    // isn't counted as recorded time.
    clock.start();
    ASSERT_TRUE(started) << started.error().description.toStdString();
    const QString wav = started.value();
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_EQ(QFileInfo(wav).path(), QDir(dir).absolutePath());
    // Upper-case hexadecimal groups of 8-4-4-4-12, an underscore, exactly ten digits and the
    // extension. The anchors at both ends reject any prefix or suffix.
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}_\\d{10}\\.wav$"))
                    .match(QFileInfo(wav).fileName())
                    .hasMatch());

    playSpeech();
    // The player's exit doesn't prove that the last of the speech has reached the recorder, so the
    // capture runs on a little. The clock is read after this pause, which therefore counts as
    // recorded time.
    QThread::msleep(150);
    const qint64 recordedMs = clock.elapsed();
    auto stopped = stopAndWait(recorder);
    ASSERT_TRUE(stopped) << stopped.error().description.toStdString();
    EXPECT_EQ(stopped.value(), wav);
    EXPECT_FALSE(recorder.isRecording());

    const auto facts = readWav(wav);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->sampleRate, 16000);
    EXPECT_EQ(facts->channels, 1);
    EXPECT_EQ(facts->format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // Compares the audio length with the wall clock to catch lost or doubled blocks. After 3000 ms
    // the file may hold 2.9 to 3.1 s, that is 46400 to 49600 frames; the 100 ms cover the delays
    // at the start and the stop.
    EXPECT_NEAR(facts->seconds() * 1000.0, double(recordedMs), 100.0);
    // A recording of nothing but the keep-alive stream would have an RMS of 0, so passing this
    // floor shows that the speech itself was captured.
    EXPECT_GT(facts->rms, silenceFloorRms);
    EXPECT_EQ(modeOf(wav), 0600);
    EXPECT_EQ(modeOf(dir), 0700);

    auto m4a = recorder.compressToM4A(wav);
    ASSERT_TRUE(m4a) << m4a.error().description.toStdString();
    // The output lies beside the WAV under the same base name. Success also deletes the WAV, which
    // is why its facts are read before this call.
    EXPECT_EQ(m4a.value(), QFileInfo(wav).path() + "/" + QFileInfo(wav).completeBaseName() + ".m4a");
    EXPECT_FALSE(QFileInfo::exists(wav));
    EXPECT_EQ(filesInFolder(), QStringList{QFileInfo(m4a.value()).fileName()}); // no leftovers
    EXPECT_EQ(modeOf(m4a.value()), 0600);
    const auto audio = probeM4a(m4a.value());
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->codec, "aac");
    EXPECT_EQ(audio->profile, FF_PROFILE_AAC_LOW);
    EXPECT_EQ(audio->sampleRate, 16000);
    EXPECT_EQ(audio->channels, 1);
    // The twin leaves out silence beyond 0.3 s on either side of the speech; there is less than
    // that here, bar the tail of the sentence's file.
    EXPECT_LE(audio->seconds, facts->seconds() + 0.05);
    // Allows 0.3 s to be trimmed at each end. A WAV of 4.0 s accepts a track longer than 3.4 s
    // and, by the check above, no longer than 4.05 s.
    EXPECT_GT(audio->seconds, facts->seconds() - 0.6);
    // Decoding yields whole frames, and one frame of 1024 samples at 16 kHz lasts 64 ms, so the
    // two durations may differ by nearly that much.
    EXPECT_NEAR(audio->decodedSeconds, audio->seconds, 0.07);

    const QStringList log = debugLogLines();
    // Exactly one line: a second one would mean that recording, stopping or compressing logged
    // something else as well.
    ASSERT_EQ(log.size(), 1);
    const auto line = QRegularExpression(QStringLiteral("\\] \\[AudioRecorder\\] Compressed (\\d+) bytes -> (\\d+) "
                                                        "bytes \\(ratio: (\\d+\\.\\d)x\\)$"))
                          .match(log.first());
    ASSERT_TRUE(line.hasMatch()) << log.first().toStdString();
    // Only the output's size can be compared with the disk, because the WAV is already gone. The
    // WAV's byte count is checked through the ratio: 96044 bytes down to 12000 give 8.003...,
    // printed as 8.0.
    EXPECT_EQ(line.captured(2).toLongLong(), QFileInfo(m4a.value()).size());
    EXPECT_EQ(line.captured(3), QString::asprintf("%.1f", line.captured(1).toDouble() / line.captured(2).toDouble()));
}

// The first case uses the recorder's own choice of format. The second forces 48 kHz stereo float,
// which has to be resampled, mixed down and turned into 16-bit samples, yet must pass the same
// checks.
INSTANTIATE_TEST_SUITE_P(Capture, RecordSpeechTest,
                         ::testing::Values(CaptureCase{"DeviceGivesTargetFormat", std::nullopt},
                                           CaptureCase{"Converted48kStereoFloat",
                                                       CaptureFormat{48000, 2, CaptureFormat::Sample::float32}}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(AudioRecorderTest, WavIsPlayableWhileStillRecording)
{
    auto started = startAndWait(recorder);
    ASSERT_TRUE(started);
    waitForFrames(recorder, 8000);
    const auto midway = readWav(started.value());
    ASSERT_TRUE(midway);
    EXPECT_EQ(midway->sampleRate, 16000);
    EXPECT_GE(midway->frames, 8000);
    // A 44-byte header, then 2 bytes for each mono 16-bit frame: 8000 frames make 16044 bytes.
    // Equality means that the header's length field accounts for all the data on disk, although
    // the recording hasn't been closed.
    EXPECT_EQ(QFileInfo(started.value()).size(), 44 + 2 * midway->frames);
    ASSERT_TRUE(stopAndWait(recorder));
}

TEST_F(AudioRecorderTest, StateErrorsAndCancel)
{
    // A stop without a start has to come back as an error, not leave the caller waiting for a
    // result.
    auto notRecording = stopAndWait(recorder);
    ASSERT_FALSE(notRecording);
    EXPECT_TRUE(notRecording.error().is(RecorderError::Kind::notRecording));
    EXPECT_EQ(notRecording.error().description, "No recording in progress");
    cancelAndWait(recorder); // nothing to cancel: no effect
    EXPECT_TRUE(filesInFolder().isEmpty());

    auto first = startAndWait(recorder);
    ASSERT_TRUE(first);
    waitForFrames(recorder, 1600);
    auto second = startAndWait(recorder);
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.error().is(RecorderError::Kind::recordingInProgress));
    EXPECT_EQ(second.error().description, "Recording already in progress");
    // The first recording goes on undisturbed.
    const qint64 before = recorder.capturedFrames();
    // Waits for another 0.1 s of audio. The wait can end by its time limit, so the next line is
    // what proves that the refused start didn't stop the first capture.
    waitForFrames(recorder, before + 1600);
    EXPECT_GT(recorder.capturedFrames(), before);
    EXPECT_TRUE(recorder.isRecording());
    // The WAV, and the twin in progress once there is speech to put in it.
    EXPECT_TRUE(filesInFolder().contains(QFileInfo(first.value()).fileName()));
    // The upper bound also shows that the refused second start left no file of its own.
    EXPECT_LE(filesInFolder().size(), 2);
    auto early = recorder.compressToM4A(first.value());
    ASSERT_FALSE(early); // the recording in progress is not taken away from under the capture
    EXPECT_TRUE(early.error().is(RecorderError::Kind::compressionFailed));
    EXPECT_TRUE(QFileInfo::exists(first.value()));

    // A cancel discards the WAV and any twin, unlike a stop, which keeps the WAV. Afterwards the
    // recorder is idle again, so the stop below fails as it did at the beginning.
    cancelAndWait(recorder);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(filesInFolder().isEmpty());
    EXPECT_FALSE(stopAndWait(recorder));

    // A new recording can start at once after a stop.
    ASSERT_TRUE(startAndWait(recorder));
    EXPECT_TRUE(stopAndWait(recorder));
}

TEST_F(AudioRecorderTest, RecordingsInTheSameSecondGetDifferentNames)
{
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(startAndWait(recorder));
        auto wav = stopAndWait(recorder);
        ASSERT_TRUE(wav);
        names << QFileInfo(wav.value()).fileName();
    }
    // Each repeated name would shorten the list, so three names left out of three means that they
    // all differ. The earlier WAVs are still in the folder, where a repeated name would put a new
    // recording on an old path.
    names.removeDuplicates();
    EXPECT_EQ(names.size(), 3);
}

TEST_F(AudioRecorderTest, ChangedOrForeignWavIsEncodedFromTheFile)
{
    // A recording whose WAV changed after the stop: its pre-encoded twin no longer matches.
    ASSERT_TRUE(startAndWait(recorder));
    waitForFrames(recorder, 4000);
    auto wav = stopAndWait(recorder);
    ASSERT_TRUE(wav);
    // QFile::copy refuses to overwrite, so the recorded WAV has to go before the speech can take
    // its name.
    QFile::remove(wav.value());
    ASSERT_TRUE(QFile::copy(speechFile(), wav.value())); // 22.05 kHz speech from espeak-ng
    // Read now, because a successful compression deletes the WAV and its length is needed for the
    // comparison below.
    const auto source = readWav(wav.value());
    ASSERT_TRUE(source);
    const QString m4aPath = QFileInfo(wav.value()).path() + "/" + QFileInfo(wav.value()).completeBaseName() + ".m4a";
    {
        // Occupies the output path in advance. The enclosing block closes the file, so its bytes
        // are on disk before the compression starts.
        QFile stale(m4aPath);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("stale output of an earlier attempt");
    }

    auto m4a = recorder.compressToM4A(wav.value());
    ASSERT_TRUE(m4a) << m4a.error().description.toStdString();
    EXPECT_EQ(m4a.value(), m4aPath);
    const auto audio = probeM4a(m4aPath);
    ASSERT_TRUE(audio); // the stale file was replaced
    EXPECT_EQ(audio->sampleRate, 16000);
    EXPECT_EQ(audio->channels, 1);
    // Tells the two sources apart: the recording was stopped after about 0.25 s, so an output made
    // from its twin would be far shorter than the spoken sentence.
    EXPECT_NEAR(audio->seconds, source->seconds(), 0.05);
    EXPECT_FALSE(QFileInfo::exists(wav.value()));
    EXPECT_EQ(filesInFolder(), QStringList{QFileInfo(m4aPath).fileName()});
}

TEST_F(AudioRecorderTest, FailedCompressionKeepsTheWav)
{
    // No recording has been started in this test, so the folder may not exist yet and the file
    // below could not be created.
    QDir().mkpath(dir);
    const QString notAudio = dir + "/notes.wav";
    {
        QFile f(notAudio);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("This is a text file, not a recording.\n");
    }
    auto result = recorder.compressToM4A(notAudio);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().is(RecorderError::Kind::compressionFailed));
    EXPECT_TRUE(result.error().description.startsWith("Audio compression failed: "))
        << result.error().description.toStdString();
    EXPECT_TRUE(QFileInfo::exists(notAudio));
    // The input is the only file left, so the failed attempt didn't leave a partial M4A behind.
    EXPECT_EQ(filesInFolder(), QStringList{"notes.wav"});
    EXPECT_TRUE(debugLogLines().isEmpty());

    auto missing = recorder.compressToM4A(dir + "/missing.wav");
    ASSERT_FALSE(missing);
    EXPECT_FALSE(missing.error().description.isEmpty());
}

TEST_F(AudioRecorderTest, MissingOrBrokenCodecModuleStillRecordsTheWav)
{
    // The encoder is a module loaded on demand: without it the WAV is recorded in full and
    // compressing it is a clear error that keeps the WAV.
    QTemporaryDir elsewhere;
    const QString broken = elsewhere.filePath("libdictra_codec.so");
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a shared library");
    }
    // Covers both ways a module can fail to load: the first path doesn't exist, the second exists
    // but isn't a library. The first recording below needs no conversion, so it can do without
    // either.
    recorder.setCodecModulePaths({elsewhere.filePath("missing/libdictra_codec.so"), broken});
    ASSERT_TRUE(startAndWait(recorder));
    waitForFrames(recorder, 8000);
    auto wav = stopAndWait(recorder);
    ASSERT_TRUE(wav) << wav.error().description.toStdString();
    const auto facts = readWav(wav.value());
    ASSERT_TRUE(facts);
    EXPECT_GE(facts->frames, 8000);
    EXPECT_EQ(filesInFolder(), QStringList{QFileInfo(wav.value()).fileName()}); // no twin left behind

    auto m4a = recorder.compressToM4A(wav.value());
    ASSERT_FALSE(m4a);
    EXPECT_TRUE(m4a.error().is(RecorderError::Kind::compressionFailed));
    EXPECT_TRUE(m4a.error().description.startsWith("Audio compression failed: The audio codec module"))
        << m4a.error().description.toStdString();
    EXPECT_TRUE(QFileInfo::exists(wav.value()));

    // A converted capture needs the module before the first sample: the recording cannot start.
    recorder.setCaptureFormatOverride(CaptureFormat{48000, 2, CaptureFormat::Sample::float32});
    auto converted = startAndWait(recorder);
    ASSERT_FALSE(converted);
    EXPECT_TRUE(converted.error().is(RecorderError::Kind::fileCreationFailed));
    // Only the WAV of the first recording remains; the refused start left no file.
    EXPECT_EQ(filesInFolder(), QStringList{QFileInfo(wav.value()).fileName()});
}

TEST_F(AudioRecorderTest, MicrophoneThatDeliversNothingEndsInAnError)
{
    // The sink behind the virtual microphone stands still: the stream opens, no audio comes.
    ASSERT_EQ(QProcess::execute("pactl", {"suspend-sink", "vspk", "1"}), 0);
    auto started = startAndWait(recorder);
    QThread::msleep(1700);
    auto stopped = stopAndWait(recorder);
    // Resumed before any further ASSERT, since a failed one would leave the test at once and keep
    // the sink suspended for the tests that follow.
    QProcess::execute("pactl", {"suspend-sink", "vspk", "0"});
    // Opening the stream counts as a successful start even though no sample has arrived; the lack
    // of audio is reported by the stop.
    ASSERT_TRUE(started) << started.error().description.toStdString();
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().description, "The microphone delivered no audio");
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(filesInFolder().isEmpty()); // no silent empty file is left behind
}

TEST_F(AudioRecorderTest, StreamThatNeverOpensEndsInAnErrorWithoutHanging)
{
    // A suspended source keeps a new stream waiting to become ready.
    ASSERT_EQ(QProcess::execute("pactl", {"suspend-source", "vmic", "1"}), 0);
    QElapsedTimer clock;
    clock.start();
    auto started = startAndWait(recorder);
    const qint64 waited = clock.elapsed();
    // Undone before the first check on the result, so that a failure here can't leave the
    // microphone suspended for later tests.
    QProcess::execute("pactl", {"suspend-source", "vmic", "0"});
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().description, "The audio server did not open the microphone in time");
    EXPECT_LT(waited, 5000);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(filesInFolder().isEmpty());

    // The recorder is still usable once the server answers again.
    ASSERT_TRUE(startAndWait(recorder));
    waitForFrames(recorder, 1600);
    EXPECT_GT(recorder.capturedFrames(), 0);
    EXPECT_TRUE(stopAndWait(recorder));
}

// Measures the longest pause of the event loop of the calling thread while it runs.
class EventLoopWatch {
public:
    EventLoopWatch()
    {
        m_since.start();
        m_tick.setInterval(10);
        // restart() returns the time since the previous tick and begins the next gap, so m_longest
        // keeps the longest distance between two ticks. With a free loop that is about 10 ms.
        QObject::connect(&m_tick, &QTimer::timeout, [this] { m_longest = std::max(m_longest, m_since.restart()); });
        m_tick.start();
    }
    // Includes the gap still running. If the loop has been blocked for 300 ms and the timer hasn't
    // fired since, m_longest may still say 12, and the result is 300.
    qint64 longestGapMs() const { return std::max(m_longest, m_since.elapsed()); }

private:
    QTimer m_tick;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

// An audio server that holds the capture thread (a stalled call into it): the start and the stop
// fail with their reasons within their bounds, the calls return at once, the event loop of the
// caller never stands still, and the next recording takes a new capture thread.
TEST_F(AudioRecorderTest, AStalledCaptureThreadFailsStartAndStopInTimeWithoutHoldingTheCaller)
{
    // Holds the capture thread for as long as the object lives. The destructor releases it on
    // every way out of the block, a failed ASSERT included, so the thread can't stay blocked for
    // good.
    struct Stall {
        std::promise<void> release;
        std::shared_future<void> held = release.get_future().share();
        ~Stall() { release.set_value(); }
    };
    // The task gets its own copy of the shared future, so it doesn't refer to the Stall, which may
    // be destroyed while the task is waking up. The call must not wait for the task, because the
    // release comes only later from this same thread.
    const auto stall = [](AudioRecorder& r, Stall& s) { r.runOnCaptureThread([held = s.held] { held.wait(); }); };

    {
        Stall held;
        stall(recorder, held);
        EventLoopWatch watch;
        QElapsedTimer clock;
        clock.start();
        std::optional<QString> failure;
        // The lambdas below refer to locals of this block. The context is declared after them and
        // so is destroyed first, which cuts the connections before those locals go away.
        QObject context;
        QObject::connect(&recorder, &AudioRecorder::startFailed, &context,
                         [&](const RecorderFailure& f) { failure = f.description; });
        // An unexpected start also ends the wait, and then fails the comparison with a readable
        // text instead of a timeout.
        QObject::connect(&recorder, &AudioRecorder::started, &context, [&] { failure = QStringLiteral("started"); });
        recorder.startRecording();
        EXPECT_LT(clock.elapsed(), 200) << "the call waited for the capture thread";
        // Runs the event loop while waiting, which both the recorder's signals and the watch's
        // timer need.
        ASSERT_TRUE(QTest::qWaitFor([&] { return failure.has_value(); }, 4000));
        EXPECT_EQ(*failure, "The audio server did not open the microphone in time");
        EXPECT_GE(clock.elapsed(), AudioRecorder::kStartTimeoutMs * 9 / 10); // a coarse timer
        EXPECT_LT(clock.elapsed(), AudioRecorder::kStartTimeoutMs + 1000);
        EXPECT_LT(watch.longestGapMs(), 250) << "the event loop stood still";
        EXPECT_FALSE(recorder.isRecording());
        EXPECT_TRUE(filesInFolder().isEmpty());
    }

    auto wav = startAndWait(recorder);
    ASSERT_TRUE(wav) << wav.error().description.toStdString();
    // Puts 0.2 s of audio in the file before the stall, so that there is something to keep when
    // the stop fails.
    waitForFrames(recorder, 3200);
    {
        Stall held;
        stall(recorder, held);
        EventLoopWatch watch;
        QElapsedTimer clock;
        clock.start();
        auto stopped = stopAndWait(recorder);
        ASSERT_FALSE(stopped);
        EXPECT_EQ(stopped.error().description, "The audio capture did not stop in time");
        // The lower bound shows that the stop really waited for its limit instead of failing
        // early, the upper one that it didn't hang. For a limit of 2000 ms, 1800 to 2999 ms would
        // pass.
        EXPECT_GE(clock.elapsed(), AudioRecorder::kStopTimeoutMs * 9 / 10);
        EXPECT_LT(clock.elapsed(), AudioRecorder::kStopTimeoutMs + 1000);
        EXPECT_LT(watch.longestGapMs(), 250) << "the event loop stood still";
        EXPECT_FALSE(recorder.isRecording());
        EXPECT_TRUE(QFileInfo::exists(wav.value())) << "the audio captured before the stall is kept";
    }
    QFile::remove(wav.value());

    ASSERT_TRUE(startAndWait(recorder));
    waitForFrames(recorder, 1600);
    EXPECT_TRUE(stopAndWait(recorder));
}

// The child half of the test below: runs with PULSE_SERVER naming a socket that does not exist.
TEST(AudioServerUnreachable, Child)
{
    // In a normal run of the suite the variable is unset and this test is skipped, since a
    // reachable server would make its expectations fail.
    if (qEnvironmentVariableIsEmpty("DICTRA_AUDIO_CHILD"))
        GTEST_SKIP() << "runs only as the child of AudioServerUnreachable.EndsInAClearError";
    AudioRecorder recorder;
    EXPECT_FALSE(AudioRecorder::microphoneAuthorized());
    QFuture<bool> answer = recorder.requestPermission();
    answer.waitForFinished();
    EXPECT_FALSE(answer.result());
    auto started = startAndWait(recorder);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().description, "Microphone permission denied");
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(QDir(recorder.recordingsDirectory()).entryList(QDir::Files).isEmpty());
}

TEST(AudioServerUnreachable, EndsInAClearError)
{
    QTemporaryDir missing;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DICTRA_AUDIO_CHILD", "1");
    // A path inside a fresh, empty directory, so no server can be listening there. Only the
    // child's environment is changed; this process and its other tests keep their server.
    env.insert("PULSE_SERVER", "unix:" + missing.filePath("no-such-socket"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=AudioServerUnreachable.Child"});
    ASSERT_TRUE(child.waitForFinished(30000)) << "the recorder hung without an audio server";
    const QString out = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // Exit code 0 isn't enough, because a skipped test or a filter that matches nothing also ends
    // with 0. This line appears only if the child's test really ran and passed.
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

} // namespace
