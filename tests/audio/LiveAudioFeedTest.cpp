// SPDX-License-Identifier: MIT
// The samples of a real recording handed to a live transcription while it is made: every sample
// of the WAV file arrives on the main thread at 24 kHz, in order, and nothing of a recording that
// was not asked for.
#include "audio/LiveAudioFeed.h"

#include "AudioFiles.h"
#include "RecorderWaits.h"
#include "audio/AudioRecorder.h"
#include "fakes/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <sndfile.h>

using namespace dictra;
using namespace dictra::test;

namespace {

// Creates the sentence on the first call and reuses it for both capture formats. The static
// directory keeps the file until the process exits.
QString speech()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("speech.wav"));
        QProcess::execute(QStringLiteral("espeak-ng"),
                          {QStringLiteral("-w"), p, QStringLiteral("Live words, one two.")});
        return p;
    }();
    return path;
}

// Sums the squares as double, so long recordings can't overflow an integer. An empty buffer gives
// 0 instead of a division by zero.
double rmsOf(const int16_t* samples, qsizetype count)
{
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return count ? std::sqrt(sum / double(count)) : 0;
}

TEST(LiveAudioFeed, EverySampleOfTheRecordingArrivesAt24kHz)
{
    const std::optional<CaptureFormat> formats[] = {std::nullopt,
                                                    CaptureFormat{48000, 2, CaptureFormat::Sample::float32}};
    for (const auto& format : formats) {
        SCOPED_TRACE(format ? "converted 48 kHz stereo" : "16 kHz from the device");
        AudioRecorder recorder;
        recorder.setCaptureFormatOverride(format);
        LiveAudioFeed feed(recorder.codecModule());
        recorder.setSampleTap(feed.tap());
        QByteArray received;
        int messages = 0;
        QObject::connect(&feed, &LiveAudioFeed::audio, [&](const QByteArray& pcm) {
            received += pcm;
            ++messages;
        });
        QSignalSpy finished(&feed, &LiveAudioFeed::finished);

        // Called before the start, and it covers one recording only: the second start below has no
        // begin() and must deliver nothing.
        feed.begin();
        auto started = startAndWait(recorder);
        ASSERT_TRUE(started) << started.error().description.toStdString();
        QProcess player;
        player.start(QStringLiteral("paplay"), {QStringLiteral("--device=vspk"), speech()});
        ASSERT_TRUE(player.waitForStarted(5000));
        // Keeps the event loop running while the speech plays, so that blocks can be delivered
        // during the recording and not only after it.
        while (player.state() != QProcess::NotRunning)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Taken before the stop, so blocks delivered while stopping don't count as live ones.
        const int messagesWhileRecording = messages;
        auto stopped = stopAndWait(recorder);
        ASSERT_TRUE(stopped);
        // The signal may already have come during stopAndWait. QSignalSpy::wait looks only for a
        // new emission, so the count is checked first.
        ASSERT_TRUE(!finished.isEmpty() || finished.wait(3000));
        EXPECT_TRUE(finished.at(0).at(0).toBool());
        EXPECT_GT(messagesWhileRecording, 5) << "blocks arrive while the user speaks";

        const auto facts = readWav(stopped.value());
        ASSERT_TRUE(facts);
        const qsizetype samples = received.size() / 2;
        // 24000 / 16000 = 1.5, so 48000 frames in the WAV should arrive as 72000 samples. The
        // tolerance of 24 samples is 1 ms.
        EXPECT_NEAR(double(samples), double(facts->frames) * 1.5, 24.0) << "every sample, at 24 kHz";
        const double rms = rmsOf(reinterpret_cast<const int16_t*>(received.constData()), samples);
        EXPECT_NEAR(rms, facts->rms, facts->rms * 0.05) << "the same sound";
        EXPECT_GT(rms, 300.0);

        // A recording that no live transcription asked for is not carried.
        received.clear();
        ASSERT_TRUE(startAndWait(recorder));
        QSignalSpy none(&feed, &LiveAudioFeed::audio);
        // Runs the event loop for 400 ms and returns false only if no block arrived in that time.
        EXPECT_FALSE(none.wait(400));
        ASSERT_TRUE(stopAndWait(recorder));
        QCoreApplication::processEvents();
        EXPECT_TRUE(received.isEmpty());
        // Still the one signal from the first recording: the one that wasn't asked for doesn't
        // report an end either.
        EXPECT_EQ(finished.size(), 1);
        QDir(recorder.recordingsDirectory()).removeRecursively();
    }
}

} // namespace
