// SPDX-License-Identifier: MIT
// The recovery of unsent dictations at start, on a folder of prepared files.
#include "app/Recovery.h"

#include "core/AppState.h"
#include "core/controller/UnsentDictations.h"
#include "fakes/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace dictra {
namespace {

// A canonical 44-byte header of a 16 kHz mono 16-bit WAV file announcing dataBytes.
QByteArray wavHeader(quint32 dataBytes, const QByteArray& extraChunk = {})
{
    // Lowest byte first, as RIFF stores its numbers: 16000 is 0x3E80 and becomes 80 3E 00 00.
    const auto le32 = [](quint32 v) {
        return QByteArray(1, char(v & 0xff)) + char((v >> 8) & 0xff) + char((v >> 16) & 0xff) + char(v >> 24);
    };
    // The 16 bytes of a PCM format chunk: format 1, 1 channel, 16000 samples a second, 32000 bytes
    // a second (16000 samples of 2 bytes), 2 bytes per frame, 16 bits per sample. All fields are
    // little-endian, so "1000" in hex is 16.
    QByteArray fmt = "fmt " + le32(16);
    fmt += QByteArray::fromHex("0100"
                               "0100") +
           le32(16000) + le32(32000) +
           QByteArray::fromHex("0200"
                               "1000");
    // extraChunk sits between the format and the data chunk, which moves the samples away from
    // offset 44.
    const QByteArray body = "WAVE" + fmt + extraChunk + "data" + le32(dataBytes);
    // The RIFF size leaves out its own 8 bytes. Without an extra chunk the body is 4 + 24 + 8 = 36
    // bytes, so 600 bytes of samples give 636.
    return "RIFF" + le32(quint32(body.size()) + dataBytes) + body;
}

// The state in which a found dictation is offered. The tests compare whole states with it, so the
// error's kind and its message both have to match.
AppState offer()
{
    return AppState::error(RecordingError::transcriptionFailed(QString::fromLatin1(Recovery::kMessage)));
}

// A new folder and a new state manager for each test; the folder is deleted with its contents when
// the fixture goes.
class RecoveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Empties the log first, so that lines from an earlier test cannot satisfy or break the
        // checks on it.
        test::clearDebugLog();
    }

    QString path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }
    // Returns void because ASSERT_TRUE needs that, and a failed assertion leaves just this helper,
    // not the test. The file is flushed and closed on return, so a scan that follows sees its full
    // size.
    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Sorted by name, so the result can be compared with a fixed list. Directories and hidden
    // files are not included.
    QStringList files() const { return QDir(m_dir.path()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir m_dir;
    AppStateManager m_state;
};

// The size that counts is what lies in the file after the header, not what the header announces:
// 32000 announced bytes with none written are 0, and 600 written bytes with 0 announced are 600.
// The LIST chunk takes 12 bytes, so subtracting a fixed 44 from that 656-byte file would give 612
// instead of 600. Garbage without chunks does get the fixed 44 subtracted: 100 - 44 = 56.
TEST(RecoveryAudio, audioBytesAfterTheHeader)
{
    QTemporaryDir dir;
    const QByteArray samples(600, '\x01');
    const struct {
        const char* what;
        QByteArray bytes;
        qint64 audio;
    } cases[] = {
        {"empty file", {}, 0},
        {"header only", wavHeader(0), 0},
        {"header announcing more than was written", wavHeader(32000), 0},
        {"header and samples", wavHeader(600) + samples, 600},
        {"samples the header does not know of yet", wavHeader(0) + samples, 600},
        {"a chunk before the data", wavHeader(600, "LIST" + QByteArray::fromHex("04000000") + "INFO") + samples, 600},
        {"short garbage", QByteArray(10, 'x'), 0},
        {"garbage beyond a header's length", QByteArray(100, 'x'), 56},
    };
    // The cases share one file name, so Truncate is needed to drop the previous bytes, and close()
    // to write out the buffer before the file is measured.
    for (const auto& c : cases) {
        const QString file = dir.path() + QStringLiteral("/a.wav");
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.bytes);
        out.close();
        EXPECT_EQ(Recovery::wavAudioBytes(file), c.audio) << c.what;
    }
}

// The number at the end of a name gives the age. B (1700000100) is older than A (1700000200)
// although A sorts first by name, so an order by name would fail here.
TEST_F(RecoveryTest, cleansTheFolderAndOffersTheOldestDictationFirst)
{
    const QByteArray audio = wavHeader(3200) + QByteArray(3200, '\x02');
    write(QStringLiteral("AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA_1700000200.wav"), audio); // killed while recording
    write(QStringLiteral("AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA_1700000200.m4a.part"),
          "partial"); // its unfinished encoding
    write(QStringLiteral("BBBBBBBB-BBBB-BBBB-BBBB-BBBBBBBBBBBB_1700000100.m4a"),
          "compressed"); // killed while transcribing
    write(QStringLiteral("CCCCCCCC-CCCC-CCCC-CCCC-CCCCCCCCCCCC_1700000050.wav"), wavHeader(0)); // killed as it started
    write(QStringLiteral("DDDDDDDD-DDDD-DDDD-DDDD-DDDDDDDDDDDD_1700000060.wav"), {});
    write(QStringLiteral("EEEEEEEE-EEEE-EEEE-EEEE-EEEEEEEEEEEE_1700000070.m4a.1a2b3c4d.tmp"),
          "x"); // killed while compressing
    write(QStringLiteral("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF_1700000080.m4a.part"), "orphan");
    write(QStringLiteral("notes.txt"), "not ours");

    Recovery recovery(m_state, m_dir.path());
    recovery.scan();

    // What remains is what holds a dictation, plus the file that is not a recording. C and D have
    // no audio, and the .part and .tmp files are unfinished output, even A's, whose WAV still has
    // everything.
    EXPECT_EQ(files(), QStringList({QStringLiteral("AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA_1700000200.wav"),
                                    QStringLiteral("BBBBBBBB-BBBB-BBBB-BBBB-BBBBBBBBBBBB_1700000100.m4a"),
                                    QStringLiteral("notes.txt")}));
    // The compressed one is older; it is offered through the name of its WAV file, so that a
    // retry sends the compressed twin.
    EXPECT_EQ(m_state.state(), offer());
    EXPECT_TRUE(m_state.state().recordingError()->isRetryable());
    EXPECT_EQ(m_state.currentRecordingPath(),
              path(QStringLiteral("BBBBBBBB-BBBB-BBBB-BBBB-BBBBBBBBBBBB_1700000100.wav")));
    // The dictation on offer has left the queue; pending() lists those still waiting their turn.
    EXPECT_EQ(recovery.pending(),
              QStringList({path(QStringLiteral("AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA_1700000200.wav"))}));

    // Each deletion checked here has to leave the file's name in the log, and so does the offered
    // file.
    const QString log = test::debugLogLines().join(u'\n');
    for (const char* name :
         {"CCCCCCCC-CCCC-CCCC-CCCC-CCCCCCCCCCCC_1700000050.wav", "DDDDDDDD-DDDD-DDDD-DDDD-DDDDDDDDDDDD_1700000060.wav",
          "EEEEEEEE-EEEE-EEEE-EEEE-EEEEEEEEEEEE_1700000070.m4a.1a2b3c4d.tmp",
          "AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA_1700000200.m4a.part",
          "BBBBBBBB-BBBB-BBBB-BBBB-BBBBBBBBBBBB_1700000100.m4a"})
        EXPECT_TRUE(log.contains(QLatin1String(name))) << name;
    EXPECT_TRUE(log.contains(
        QLatin1String("[Recovery] Offering an unsent dictation: BBBBBBBB-BBBB-BBBB-BBBB-BBBBBBBBBBBB_1700000100.m4a")));
    // None of the file names contains this word, so finding it would mean that the contents of B
    // had been logged.
    EXPECT_FALSE(log.contains(QLatin1String("compressed"))) << "file contents never reach the log";

    // Discarded (the controller deletes the files, then the state machine goes idle): the next
    // one follows once the idle state has been seen.
    QFile::remove(path(QStringLiteral("BBBBBBBB-BBBB-BBBB-BBBB-BBBBBBBBBBBB_1700000100.m4a")));
    // Deleting the file comes first, as in the application. Otherwise B would still be there when
    // recovery looks for the next dictation.
    ASSERT_TRUE(m_state.discard());
    // Still idle right after discard(): the next offer arrives through the event loop, which
    // qWaitFor runs for up to two seconds.
    EXPECT_EQ(m_state.state(), AppState::idle());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_state.state() == offer(); }, 2000));
    EXPECT_EQ(m_state.currentRecordingPath(),
              path(QStringLiteral("AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA_1700000200.wav")));

    // Retried and transcribed: nothing is left to offer.
    ASSERT_TRUE(m_state.retry());
    // Stands for a transcription that succeeded. The WAV file of A is still on disk here, so it is
    // not a missing file that keeps it from being offered again.
    m_state.setState(AppState::idle());
    // Gives a queued offer the chance to appear; without this the idle check below would pass too
    // early to prove anything.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_state.state(), AppState::idle());
    EXPECT_TRUE(recovery.pending().isEmpty());
    EXPECT_TRUE(recovery.offered().isEmpty());
}

// With the application's unsent list, every dictation found is listed at once, oldest first,
// and the state is left alone: a new dictation can start straight away.
TEST_F(RecoveryTest, listsEveryDictationAsUnsentAndLeavesTheStateIdle)
{
    // Two bytes are one 16-bit sample, the least audio a recording can hold.
    write(QStringLiteral("AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA_1700000200.wav"), wavHeader(2) + "ab");
    write(QStringLiteral("AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA_1700000200.m4a.part"), "partial");
    write(QStringLiteral("BBBBBBBB-BBBB-BBBB-BBBB-BBBBBBBBBBBB_1700000100.m4a"), "compressed");
    write(QStringLiteral("CCCCCCCC-CCCC-CCCC-CCCC-CCCCCCCCCCCC_1700000050.wav"), wavHeader(0));

    // Declared before recovery, which is given a pointer to it, so that the list is destroyed
    // after its user.
    UnsentDictations unsent;
    Recovery recovery(m_state, m_dir.path());
    // Has to come before scan(), which otherwise offers the oldest dictation through the state, as
    // in the test above.
    recovery.setUnsentList(&unsent);
    recovery.scan();
    QCoreApplication::processEvents();

    const QString reason = QString::fromLatin1(Recovery::kMessage);
    // B is listed under its WAV name although just the .m4a exists, the same naming as for an
    // offer.
    EXPECT_EQ(unsent.entries(),
              QList<UnsentDictation>(
                  {{path(QStringLiteral("BBBBBBBB-BBBB-BBBB-BBBB-BBBBBBBBBBBB_1700000100.wav")), reason, false},
                   {path(QStringLiteral("AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA_1700000200.wav")), reason, false}}));
    EXPECT_EQ(m_state.state(), AppState::idle());
    EXPECT_EQ(m_state.currentRecordingPath(), std::nullopt);
    EXPECT_TRUE(recovery.pending().isEmpty());
    EXPECT_TRUE(recovery.offered().isEmpty());
    // The folder is cleaned with a list as well: A's .part file and C, which has a header but no
    // samples, are gone.
    EXPECT_EQ(files(), QStringList({QStringLiteral("AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA_1700000200.wav"),
                                    QStringLiteral("BBBBBBBB-BBBB-BBBB-BBBB-BBBBBBBBBBBB_1700000100.m4a")}));
    const QString log = test::debugLogLines().join(u'\n');
    EXPECT_TRUE(log.contains(
        QLatin1String("[Recovery] Listed an unsent dictation: BBBBBBBB-BBBB-BBBB-BBBB-BBBBBBBBBBBB_1700000100.wav")));
    EXPECT_FALSE(log.contains(QLatin1String("Offering"))) << qPrintable(log);
}

// An error is already showing when the scan runs. It must stay, with both dictations queued behind
// it, until the state is idle.
TEST_F(RecoveryTest, waitsForIdleAndSkipsDictationsThatVanished)
{
    write(QStringLiteral("AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA_1.wav"), wavHeader(2) + "ab");
    write(QStringLiteral("BBBBBBBB-BBBB-BBBB-BBBB-BBBBBBBBBBBB_2.wav"), wavHeader(2) + "ab");
    m_state.setState(AppState::error(RecordingError::microphonePermissionDenied()));

    Recovery recovery(m_state, m_dir.path());
    recovery.scan();
    EXPECT_EQ(m_state.state(), AppState::error(RecordingError::microphonePermissionDenied()));
    EXPECT_EQ(recovery.pending().size(), 2);

    // Removes the older one while it waits. Recovery therefore has to check for the file at the
    // time of the offer, since a check during the scan would still have found it.
    QFile::remove(path(QStringLiteral("AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA_1.wav")));
    m_state.discard();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_state.state() == offer(); }, 2000));
    EXPECT_EQ(m_state.currentRecordingPath(), path(QStringLiteral("BBBBBBBB-BBBB-BBBB-BBBB-BBBBBBBBBBBB_2.wav")));
}

// An offer that another error pushes aside is not used up: the same dictation has to come back
// after that error is discarded.
TEST_F(RecoveryTest, anErrorReplacingTheOfferDoesNotTakeTheRecordingWithIt)
{
    write(QStringLiteral("AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA_1.wav"), wavHeader(2) + "ab");
    Recovery recovery(m_state, m_dir.path());
    recovery.scan();
    ASSERT_EQ(m_state.state(), offer());

    // The microphone check at launch answers late with a refusal and overwrites the state.
    m_state.setState(AppState::error(RecordingError::microphonePermissionDenied()));
    // The path must go together with the offer. If it stayed, discarding the microphone error
    // would act on a recording the user was never asked about.
    EXPECT_EQ(m_state.currentRecordingPath(), std::nullopt) << "a discard of this error would delete the recording";

    m_state.discard();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_state.state() == offer(); }, 2000));
    EXPECT_EQ(m_state.currentRecordingPath(), path(QStringLiteral("AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA_1.wav")));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA_1.wav"))));
}

TEST_F(RecoveryTest, filesNotNamedByTheRecorderAreLeftAlone)
{
    // The recorder's own, and the user's files that merely look like recordings.
    write(QStringLiteral("AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA_1.wav"), wavHeader(2) + "ab");
    // The last name has the recorder's shape but in lower case, and counts as foreign too. The
    // others have endings that recovery deletes or offers when a recorder's name stands in front.
    const char* foreign[] = {"notes.wav",     "song.m4a",
                             "song.m4a.part", "clip.m4a.1a2b3c4d.tmp",
                             "empty.wav",     "aaaaaaaa-aaaa-aaaa-aaaa-aaaaaaaaaaaa_2.wav"};
    // empty.wav gets no bytes, which under a recorder's name would be reason enough to delete it.
    // The rest get a valid header and one sample, so their contents would qualify for an offer.
    for (const char* name : foreign)
        write(QString::fromLatin1(name), QByteArray(name).startsWith("empty") ? QByteArray() : wavHeader(2) + "xy");

    Recovery recovery(m_state, m_dir.path());
    recovery.scan();
    // The recorder's own file is offered, which proves that the scan ran; otherwise the untouched
    // foreign files would show nothing.
    EXPECT_EQ(m_state.currentRecordingPath(), path(QStringLiteral("AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA_1.wav")));
    EXPECT_TRUE(recovery.pending().isEmpty());
    for (const char* name : foreign)
        EXPECT_TRUE(QFileInfo::exists(path(QString::fromLatin1(name)))) << name;
}

// The user's own folder, reached through a link where the recordings folder should be.
TEST_F(RecoveryTest, aLinkedRecordingsFolderIsNeitherCleanedNorOffered)
{
    const QString user = path(QStringLiteral("Music"));
    ASSERT_TRUE(QDir().mkpath(user));
    // Sets known permissions whatever the umask is, so that the snapshot shows a change if
    // recovery restricts the folder.
    ASSERT_EQ(::chmod(QFile::encodeName(user).constData(), 0755), 0);
    // Two of these carry names in the recorder's form, so the name check of the previous test does
    // not protect them. What has to hold recovery back here is the link.
    const std::pair<const char*, QByteArray> files[] = {
        {"take.m4a.part", "partial"},
        {"take.m4a.1a2b3c4d.tmp", "x"},
        {"empty.wav", {}},
        {"empty.m4a", {}},
        {"interview.wav", wavHeader(4) + "abcd"},
        {"AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA_1.wav", wavHeader(2) + "ab"},
        {"BBBBBBBB-BBBB-BBBB-BBBB-BBBBBBBBBBBB_2.m4a.part", "partial"},
    };
    for (const auto& [name, bytes] : files)
        write(QStringLiteral("Music/") + QString::fromLatin1(name), bytes);
    // Records name, permissions and contents of each file, hidden ones included, and the
    // permissions of the folder itself. Any deletion, rewrite, new file or change of mode makes
    // two snapshots differ.
    auto snapshot = [&] {
        QStringList state;
        for (const QFileInfo& info : QDir(user).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
            QFile file(info.filePath());
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            state << info.fileName() + QLatin1Char(' ') + QString::number(info.permissions(), 8) + QLatin1Char(' ') +
                         QString::fromLatin1(file.readAll().toHex());
        }
        state << QString::number(QFileInfo(user).permissions(), 8);
        return state;
    };
    const QStringList before = snapshot();

    // The recordings folder itself a link, and the DictraDesk folder holding it a link.
    const QString linkedRecordings = path(QStringLiteral("DictraDesk/recordings"));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("DictraDesk"))));
    ASSERT_TRUE(QFile::link(user, linkedRecordings));
    ASSERT_TRUE(QFile::link(m_dir.path(), path(QStringLiteral("LinkedApp"))));
    // In the first path the last component is the link. In the second, Music is a real directory
    // and the link is its parent, so testing the folder alone would miss it.
    for (const QString& folder : {linkedRecordings, path(QStringLiteral("LinkedApp/Music"))}) {
        SCOPED_TRACE(folder.toStdString());
        // Goes through start(), not scan(), because the check for links has to work on the way the
        // application takes. There is no parent object, so the test deletes the result itself,
        // before the next round uses the same m_state.
        Recovery* recovery = Recovery::start(m_state, folder, nullptr);
        QCoreApplication::processEvents();
        EXPECT_EQ(m_state.state(), AppState::idle());
        EXPECT_TRUE(recovery->pending().isEmpty());
        EXPECT_EQ(snapshot(), before);
        delete recovery;
    }
    EXPECT_TRUE(test::debugLogLines().join('\n').contains(QStringLiteral("is a symbolic link")));
}

// The three rounds share m_state, so an offer made in one of them would still show in the next.
TEST_F(RecoveryTest, anEmptyOrMissingFolderOffersNothing)
{
    for (const QString& dir : {m_dir.path(), m_dir.path() + QStringLiteral("/missing"), QString()}) {
        Recovery recovery(m_state, dir);
        recovery.scan();
        EXPECT_EQ(m_state.state(), AppState::idle());
        EXPECT_EQ(m_state.currentRecordingPath(), std::nullopt);
    }
}

} // namespace
} // namespace dictra
