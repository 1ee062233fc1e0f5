// The recovery of unsent dictations at start, on a folder of prepared files.
#include "app/Recovery.h"

#include "core/AppState.h"
#include "fakes/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace dictra {
namespace {

// A canonical 44-byte header of a 16 kHz mono 16-bit WAV file announcing dataBytes.
QByteArray wavHeader(quint32 dataBytes, const QByteArray& extraChunk = {})
{
    const auto le32 = [](quint32 v) {
        return QByteArray(1, char(v & 0xff)) + char((v >> 8) & 0xff) + char((v >> 16) & 0xff) + char(v >> 24);
    };
    QByteArray fmt = "fmt " + le32(16);
    fmt += QByteArray::fromHex("0100"
                               "0100") +
           le32(16000) + le32(32000) +
           QByteArray::fromHex("0200"
                               "1000");
    const QByteArray body = "WAVE" + fmt + extraChunk + "data" + le32(dataBytes);
    return "RIFF" + le32(quint32(body.size()) + dataBytes) + body;
}

AppState offer()
{
    return AppState::error(RecordingError::transcriptionFailed(QString::fromLatin1(Recovery::kMessage)));
}

class RecoveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        test::clearDebugLog();
    }

    QString path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }
    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QStringList files() const { return QDir(m_dir.path()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir m_dir;
    AppStateManager m_state;
};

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
    for (const auto& c : cases) {
        const QString file = dir.path() + QStringLiteral("/a.wav");
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.bytes);
        out.close();
        EXPECT_EQ(Recovery::wavAudioBytes(file), c.audio) << c.what;
    }
}

TEST_F(RecoveryTest, cleansTheFolderAndOffersTheOldestDictationFirst)
{
    const QByteArray audio = wavHeader(3200) + QByteArray(3200, '\x02');
    write(QStringLiteral("AAAA_1700000200.wav"), audio);          // killed while recording
    write(QStringLiteral("AAAA_1700000200.m4a.part"), "partial"); // its unfinished encoding
    write(QStringLiteral("BBBB_1700000100.m4a"), "compressed");   // killed while transcribing
    write(QStringLiteral("CCCC_1700000050.wav"), wavHeader(0));   // killed as it started
    write(QStringLiteral("DDDD_1700000060.wav"), {});
    write(QStringLiteral("EEEE_1700000070.m4a.1a2b3c4d.tmp"), "x"); // killed while compressing
    write(QStringLiteral("FFFF_1700000080.m4a.part"), "orphan");
    write(QStringLiteral("notes.txt"), "not ours");

    Recovery recovery(m_state, m_dir.path());
    recovery.scan();

    EXPECT_EQ(files(), QStringList({QStringLiteral("AAAA_1700000200.wav"), QStringLiteral("BBBB_1700000100.m4a"),
                                    QStringLiteral("notes.txt")}));
    // The compressed one is older; it is offered through the name of its WAV file, so that a
    // retry sends the compressed twin.
    EXPECT_EQ(m_state.state(), offer());
    EXPECT_TRUE(m_state.state().recordingError()->isRetryable());
    EXPECT_EQ(m_state.currentRecordingURL(), path(QStringLiteral("BBBB_1700000100.wav")));
    EXPECT_EQ(recovery.pending(), QStringList({path(QStringLiteral("AAAA_1700000200.wav"))}));

    const QString log = test::debugLogLines().join(u'\n');
    for (const char* name : {"CCCC_1700000050.wav", "DDDD_1700000060.wav", "EEEE_1700000070.m4a.1a2b3c4d.tmp",
                             "AAAA_1700000200.m4a.part", "BBBB_1700000100.m4a"})
        EXPECT_TRUE(log.contains(QLatin1String(name))) << name;
    EXPECT_TRUE(log.contains(QLatin1String("[Recovery] Offering an unsent dictation: BBBB_1700000100.m4a")));
    EXPECT_FALSE(log.contains(QLatin1String("compressed"))) << "file contents never reach the log";

    // Discarded (the controller deletes the files, then the state machine goes idle): the next
    // one follows once the idle state has been seen.
    QFile::remove(path(QStringLiteral("BBBB_1700000100.m4a")));
    ASSERT_TRUE(m_state.discard());
    EXPECT_EQ(m_state.state(), AppState::idle());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_state.state() == offer(); }, 2000));
    EXPECT_EQ(m_state.currentRecordingURL(), path(QStringLiteral("AAAA_1700000200.wav")));

    // Retried and transcribed: nothing is left to offer.
    ASSERT_TRUE(m_state.retry());
    m_state.setState(AppState::idle());
    QCoreApplication::processEvents();
    EXPECT_EQ(m_state.state(), AppState::idle());
    EXPECT_TRUE(recovery.pending().isEmpty());
    EXPECT_TRUE(recovery.offered().isEmpty());
}

TEST_F(RecoveryTest, waitsForIdleAndSkipsDictationsThatVanished)
{
    write(QStringLiteral("AAAA_1.wav"), wavHeader(2) + "ab");
    write(QStringLiteral("BBBB_2.wav"), wavHeader(2) + "ab");
    m_state.setState(AppState::error(RecordingError::microphonePermissionDenied()));

    Recovery recovery(m_state, m_dir.path());
    recovery.scan();
    EXPECT_EQ(m_state.state(), AppState::error(RecordingError::microphonePermissionDenied()));
    EXPECT_EQ(recovery.pending().size(), 2);

    QFile::remove(path(QStringLiteral("AAAA_1.wav")));
    m_state.discard();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_state.state() == offer(); }, 2000));
    EXPECT_EQ(m_state.currentRecordingURL(), path(QStringLiteral("BBBB_2.wav")));
}

TEST_F(RecoveryTest, anErrorReplacingTheOfferDoesNotTakeTheRecordingWithIt)
{
    write(QStringLiteral("AAAA_1.wav"), wavHeader(2) + "ab");
    Recovery recovery(m_state, m_dir.path());
    recovery.scan();
    ASSERT_EQ(m_state.state(), offer());

    // The microphone check at launch answers late with a refusal and overwrites the state.
    m_state.setState(AppState::error(RecordingError::microphonePermissionDenied()));
    EXPECT_EQ(m_state.currentRecordingURL(), std::nullopt) << "a discard of this error would delete the recording";

    m_state.discard();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_state.state() == offer(); }, 2000));
    EXPECT_EQ(m_state.currentRecordingURL(), path(QStringLiteral("AAAA_1.wav")));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("AAAA_1.wav"))));
}

TEST_F(RecoveryTest, anEmptyOrMissingFolderOffersNothing)
{
    for (const QString& dir : {m_dir.path(), m_dir.path() + QStringLiteral("/missing"), QString()}) {
        Recovery recovery(m_state, dir);
        recovery.scan();
        EXPECT_EQ(m_state.state(), AppState::idle());
        EXPECT_EQ(m_state.currentRecordingURL(), std::nullopt);
    }
}

} // namespace
} // namespace dictra
