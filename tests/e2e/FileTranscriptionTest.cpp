// SPDX-License-Identifier: MIT
// Files of any length through the codec module and the transcription client to the stand-in
// service on 127.0.0.1: a 40-minute recording of sentences with pauses (espeak-ng and sox, kept
// small as low-bitrate Opus) is cut into segments the service takes and its texts come back in
// order; Cancel midway leaves nothing behind; a file FFmpeg cannot read is named as such.
#include "audio/FileTranscription.h"

#include "DesktopDriver.h"
#include "FakeTranscriptionService.h"
#include "SpeechAudio.h"
#include "audio/CodecModule.h"
#include "fakes/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <unistd.h>

namespace dictra {
namespace {

using e2e::FakeTranscriptionService;
using e2e::waitUntil;

// Runs FileTranscription against a loopback service and compares the signals it emits with the
// uploads the service stored. The recording and the service are costly, so the suite makes them
// once and shares them through statics, while each test gets its own codec module, manager and
// transcription. SetUp clears the stored uploads, which also restarts the numbered replies the
// order check relies on. Results arrive as signals, so the tests attach their spies before start
// and then wait. This key is given to both the service and the manager.
const QByteArray kKey = "sk-file-test";

class FileTranscriptionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_scratch = new QTemporaryDir;
        s_long = makeLongRecording(*s_scratch);
        s_service = new FakeTranscriptionService(kKey);
        // The service picks its port when constructed, so its address can only be published after
        // that.
        qputenv("DICTRADESK_API_BASE_URL", s_service->baseUrl());
    }
    static void TearDownTestSuite()
    {
        qunsetenv("DICTRADESK_API_BASE_URL");
        delete s_service;
        delete s_scratch;
        s_service = nullptr;
        s_scratch = nullptr;
    }

    void SetUp() override
    {
        // makeLongRecording returns an empty path when a step fails; a fatal failure here keeps
        // the test body from running without its input.
        ASSERT_FALSE(s_long.isEmpty()) << "the long recording could not be made";
        s_service->clearUploads();
        s_service->answerText("part");
        // The replies become "part 1", "part 2" and so on, which ties each text to the upload it
        // answers.
        s_service->setNumberedAnswers(true);
    }

    // Sentences of two to three seconds, each followed by 1.5 s of silence, repeated to 40 minutes.
    static QString makeLongRecording(const QTemporaryDir& dir)
    {
        const QStringList sentences = {
            QStringLiteral("The first train leaves the station at nine."),
            QStringLiteral("Please bring the blue folder to the meeting."),
            QStringLiteral("We will talk about the budget after lunch."),
            QStringLiteral("Thank you all for coming today."),
        };
        QStringList pieces;
        for (int i = 0; i < sentences.size(); ++i) {
            const QString wav = dir.filePath(QStringLiteral("s%1.wav").arg(i));
            if (!e2e::synthesizeSpeech(sentences[i], wav))
                return {};
            const QString padded = dir.filePath(QStringLiteral("p%1.wav").arg(i));
            // The rate stands before the output name and so applies to the output. The pad values
            // add nothing in front and 1.5 s of silence behind, which gives the segmenter pauses
            // to cut in.
            e2e::runTool(QStringLiteral("sox"), {wav, QStringLiteral("-r"), QStringLiteral("16000"), padded,
                                                 QStringLiteral("pad"), QStringLiteral("0"), QStringLiteral("1.5")});
            pieces << padded;
        }
        const QString block = dir.filePath(QStringLiteral("block.wav"));
        // Given several inputs, sox joins them in order into the last name.
        e2e::runTool(QStringLiteral("sox"), pieces + QStringList{block});
        // The length of synthesized speech is not known beforehand, so the block is measured. The
        // check below also catches a failed tool run before the division.
        const double blockSeconds = e2e::decodeAudioFile(block).seconds();
        if (blockSeconds <= 1)
            return {};
        // sox plays the block once and then repeats it, hence the minus one. A 17 s block needs
        // 2400 / 17, rounded up to 142 plays, so 141 repeats and 2414 s in all; the excess stays
        // below one block.
        const int repeats = int(std::ceil(40 * 60 / blockSeconds)) - 1;
        const QString longWav = dir.filePath(QStringLiteral("long.wav"));
        e2e::runTool(QStringLiteral("sox"), {block, longWav, QStringLiteral("repeat"), QString::number(repeats)},
                     60000);
        const QString ogg = dir.filePath(QStringLiteral("meeting.ogg"));
        // At 12 kbit/s, 2400 s come to about 3.6 MB before container overhead, so cutting the file
        // is a matter of its length rather than its size on disk.
        e2e::runTool(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                      QStringLiteral("-i"), longWav, QStringLiteral("-c:a"), QStringLiteral("libopus"),
                      QStringLiteral("-b:a"), QStringLiteral("12k"), ogg},
                     120000);
        QFile::remove(longWav);
        // An empty or absent output means the encoding failed, and is passed on as an empty path.
        return QFile(ogg).size() > 0 ? ogg : QString();
    }

    std::shared_ptr<CodecModule> codec = std::make_shared<CodecModule>();
    // Supplies the key the service expects; with another one each upload would be answered 401.
    TranscriptionManager manager{[] { return std::optional<QString>(QString::fromLatin1(kKey)); }};
    // Built from the two members above, so it has to stay declared after them; it is also
    // destroyed before them.
    FileTranscription transcription{*codec, manager};

    // Plain pointers let TearDownTestSuite decide when the service stops and the scratch directory
    // is deleted.
    static inline QTemporaryDir* s_scratch = nullptr;
    static inline QString s_long;
    static inline FakeTranscriptionService* s_service = nullptr;
};

TEST_F(FileTranscriptionTest, FortyMinutesAreSentInSegmentsTheServiceTakesAndComeBackInOrder)
{
    // The measured length, not the nominal 2400 s, is what the sums below are compared with.
    const double fileSeconds = e2e::decodeAudioFile(s_long).seconds();
    ASSERT_NEAR(fileSeconds, 2400, 30);
    QSignalSpy finished(&transcription, &FileTranscription::finished);
    QSignalSpy failed(&transcription, &FileTranscription::failed);
    QSignalSpy progress(&transcription, &FileTranscription::progress);
    ASSERT_TRUE(transcription.start(s_long));
    // start returns while the work is still going on, so this second call meets a running
    // transcription.
    EXPECT_FALSE(transcription.start(s_long)) << "one file at a time";
    // Waiting for either signal lets a failure end the test at once instead of after the full
    // wait.
    ASSERT_TRUE(waitUntil([&] { return finished.count() + failed.count() > 0; }, 240000));
    // The message is evaluated only when the assertion fails, so at(0) is not reached on an empty
    // spy.
    ASSERT_EQ(failed.count(), 0) << failed.at(0).at(0).toString().toStdString();

    const auto uploads = s_service->uploads();
    // Segments shorter than 600 s, as checked below, cannot cover 2400 s in four pieces.
    ASSERT_GE(uploads.size(), 5u);
    double total = 0;
    QStringList expected;
    for (size_t i = 0; i < uploads.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(uploads[i].status, 200);
        EXPECT_LT(uploads[i].file.size(), 25 * 1000 * 1000);
        // The probe is filled because the service validates audio by default and nothing here
        // turns that off.
        EXPECT_LT(uploads[i].probe.seconds, 600.0);
        total += uploads[i].probe.seconds;
        expected << QStringLiteral("part %1").arg(i + 1);
        // Cut in a pause: the segment ends in near silence (not in the middle of a word).
        if (i + 1 < uploads.size()) {
            const e2e::DecodedAudio audio = e2e::decodeAudio(uploads[i].file);
            ASSERT_TRUE(audio.problem.isEmpty()) << audio.problem.toStdString();
            // A fifth of the sample rate is the last 0.2 s: 3200 samples at 16000 Hz. The final
            // segment is left out since it ends where the file does, not at a cut.
            const size_t tail = size_t(audio.sampleRate / 5);
            double energy = 0;
            for (size_t s = audio.samples.size() - tail; s < audio.samples.size(); ++s)
                energy += double(audio.samples[s]) * audio.samples[s];
            // The root mean square of the tail: 3200 samples of 0.005 sum to 0.08 when squared,
            // and the root of 0.08 / 3200 is 0.005, which passes.
            EXPECT_LT(std::sqrt(energy / double(tail)), 0.01) << "segment " << i + 1 << " ends in speech";
        }
    }
    EXPECT_NEAR(total, fileSeconds, 5) << "the segments together are the whole file";
    // Comparing the whole joined text catches a lost, doubled or swapped segment in one go.
    EXPECT_EQ(finished.at(0).at(0).toString(), expected.join(QLatin1Char(' ')));
    EXPECT_NEAR(finished.at(0).at(1).toDouble(), fileSeconds, 5);
    ASSERT_GE(progress.count(), 2);
    EXPECT_TRUE(progress.last().at(2).toBool());
    // The last progress report must have its first value reach its second.
    EXPECT_NEAR(progress.last().at(0).toDouble(), progress.last().at(1).toDouble(), 0.01);
    EXPECT_FALSE(transcription.isRunning());
}

TEST_F(FileTranscriptionTest, CancelMidwayDeliversNothingAndLeavesNoFile)
{
    QSignalSpy finished(&transcription, &FileTranscription::finished);
    QSignalSpy cancelled(&transcription, &FileTranscription::cancelled);
    QSignalSpy progress(&transcription, &FileTranscription::progress);
    ASSERT_TRUE(transcription.start(s_long));
    // Taken while the work is running, and checked not to be empty, so that the later test for a
    // deleted path means something.
    const QString scratch = transcription.scratchPath();
    ASSERT_FALSE(scratch.isEmpty());
    // Once the first segment's text is in.
    ASSERT_TRUE(waitUntil([&] { return !progress.isEmpty() && progress.last().at(0).toDouble() > 0; }, 120000));
    transcription.cancel();
    // cancel takes effect asynchronously; files and uploads are looked at only after the signal.
    ASSERT_TRUE(waitUntil([&] { return cancelled.count() > 0; }, 60000));
    EXPECT_EQ(finished.count(), 0);
    EXPECT_FALSE(QFileInfo::exists(scratch)) << "the segments are deleted";
    // A complete run needs at least five uploads, so fewer show that sending stopped early.
    EXPECT_LT(s_service->uploads().size(), 5u) << "no segment is sent after Cancel";
    EXPECT_FALSE(transcription.isRunning());
}

TEST_F(FileTranscriptionTest, FilesThatCannotBeReadGetAClearError)
{
    QTemporaryDir dir;
    // The name promises audio but the content is 11000 bytes of plain text, so the error has to
    // come from reading the file and not from its extension.
    const QString text = dir.filePath(QStringLiteral("notes.mp3"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("These are the minutes of the meeting, not a recording.\n").repeated(200));
    file.close();
    const QString link = dir.filePath(QStringLiteral("link.ogg"));
    // The link points to the good recording, so the link itself is the only reason left to refuse
    // it.
    ASSERT_EQ(::symlink(QFile::encodeName(s_long).constData(), QFile::encodeName(link).constData()), 0);
    const QString empty = dir.filePath(QStringLiteral("empty.ogg"));
    // The temporary QFile creates the file and closes it at the end of the statement, leaving it
    // with no bytes.
    QFile(empty).open(QIODevice::WriteOnly);

    const struct {
        QString path;
        QString message;
    } cases[] = {
        {text, QStringLiteral("The file \"notes.mp3\" holds no audio that can be read (not an audio or video file, or "
                              "damaged)")},
        {link, QStringLiteral("The file \"link.ogg\" is a symbolic link; choose the file it points to")},
        {empty, QStringLiteral("The file \"empty.ogg\" is empty")},
        {dir.path(), QStringLiteral("\"%1\" is not a regular file").arg(QFileInfo(dir.path()).fileName())},
        {dir.filePath(QStringLiteral("gone.ogg")),
         QStringLiteral("The file \"gone.ogg\" could not be opened: No such file or directory")},
    };
    // All cases go through the same transcription object, which shows that a failure leaves it
    // ready for another start.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QSignalSpy failed(&transcription, &FileTranscription::failed);
        // start accepts even a path that does not exist; the error is delivered through failed.
        ASSERT_TRUE(transcription.start(c.path));
        const QString scratch = transcription.scratchPath();
        ASSERT_TRUE(waitUntil([&] { return failed.count() > 0; }, 20000));
        EXPECT_EQ(failed.at(0).at(0).toString(), c.message);
        EXPECT_FALSE(QFileInfo::exists(scratch));
    }
    // Checked once after all cases: none of them got as far as the service.
    EXPECT_TRUE(s_service->uploads().empty());
}

} // namespace
} // namespace dictra
