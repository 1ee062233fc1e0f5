// SPDX-License-Identifier: MIT
// What lies in the place of an unsent recording when it is sent: the real recorder (compression)
// and HTTP client, against a local server. A FIFO must not hold a thread, a link must not upload
// what it points to; either is a clear error in the unsent list, and Discard removes it.
#include "FaultServer.h"
#include "app/Adapters.h"
#include "controller/ControllerFakes.h"
#include "core/AppState.h"
#include "core/controller/DictationController.h"
#include "fakes/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dictra {
namespace {

// A 16 kHz mono 16-bit WAV file with a second of a quiet tone.
QByteArray smallWav()
{
    const auto le32 = [](quint32 v) {
        return QByteArray(1, char(v & 0xff)) + char((v >> 8) & 0xff) + char((v >> 16) & 0xff) + char(v >> 24);
    };
    QByteArray samples;
    for (int i = 0; i < 16000; ++i) {
        const qint16 s = qint16((i % 40) * 50);
        samples += char(s & 0xff);
        samples += char((s >> 8) & 0xff);
    }
    const QByteArray fmt = "fmt " + le32(16) + QByteArray::fromHex("01000100") + le32(16000) + le32(32000) +
                           QByteArray::fromHex("02001000");
    const QByteArray body = "WAVE" + fmt + "data" + le32(quint32(samples.size())) + samples;
    return "RIFF" + le32(quint32(body.size())) + body;
}

struct Replacement {
    const char* name;
    // Puts something in the place of the recording at wav; notes is a file of the user's.
    bool (*put)(const QByteArray& wav, const QByteArray& notes);
    const char* reason; // in the unsent entry's reason afterwards
};

class UnsentFilesTest : public ::testing::TestWithParam<Replacement> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid());
        qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
        ASSERT_TRUE(m_server.listening());
        qputenv("DICTRADESK_API_BASE_URL", m_server.baseUrl().toUtf8());
        test::clearDebugLog();
    }

    QString putRecording(const QString& name)
    {
        const QString folder = m_recorder.recordingsDirectory();
        EXPECT_TRUE(QDir().mkpath(folder));
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        const QString wav = folder + QLatin1Char('/') + name;
        QFile file(wav);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(smallWav());
        return wav;
    }

    bool sendAndWait(const QString& wav)
    {
        QSignalSpy settled(&m_controller, &DictationController::transcriptionSettled);
        m_controller.sendUnsent(wav);
        return QTest::qWaitFor([&] { return !settled.isEmpty(); }, 15000);
    }

    QTemporaryDir m_data{QDir::tempPath() + QStringLiteral("/unsent-files-XXXXXX")};
    soak::FaultServer m_server{[](int) { return soak::Fault::ok; }};
    AppStateManager m_state;
    AudioRecorder m_recorder;
    TranscriptionManager m_manager{[] { return std::optional<QString>(QStringLiteral("sk-test-0123456789")); }};
    RecorderAdapter m_recorderPort{m_recorder};
    Settings m_settings;
    TranscriberAdapter m_transcriberPort{m_manager, m_settings};
    test::FakeOutput m_output;
    test::FakeHistory m_history;
    test::FakeKeys m_keys;
    DictationController m_controller{m_state, {m_recorderPort, m_transcriberPort, m_output, m_history, m_keys}};
};

TEST_P(UnsentFilesTest, SomethingElseInThePlaceOfARecordingIsAClearErrorAndDiscardRemovesIt)
{
    const QString notes = m_data.filePath(QStringLiteral("notes.txt"));
    {
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("my private notes\n");
    }
    const QString wav = putRecording(QStringLiteral("0B5E6A52-7C1D-4F0E-9A3B-2D8C4E6F1A20_1735000000.wav"));
    m_controller.unsent().add(wav, QStringLiteral("left by a crash"));
    ASSERT_TRUE(QFile::remove(wav));
    ASSERT_TRUE(GetParam().put(QFile::encodeName(wav), QFile::encodeName(notes)));

    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(sendAndWait(wav)) << "the send never ended";
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(m_server.requestCount(), 0) << "something was uploaded";
    const UnsentDictation* entry = m_controller.unsent().find(wav);
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->sending);
    EXPECT_TRUE(entry->reason.contains(QLatin1String(GetParam().reason))) << entry->reason.toStdString();
    EXPECT_TRUE(m_history.texts.isEmpty());

    m_controller.discardUnsent(wav);
    EXPECT_EQ(m_controller.unsent().find(wav), nullptr);
    struct stat st {};
    EXPECT_NE(::lstat(QFile::encodeName(wav).constData(), &st), 0) << "the replacement is still there";
    EXPECT_TRUE(QFileInfo::exists(notes)) << "discarding a link deleted what it points to";

    // Nothing was left holding a thread: the next unsent dictation goes out and comes back.
    const QString next = putRecording(QStringLiteral("1C6F7B63-8D2E-4A1F-8B4C-3E9D5F7A2B31_1735000100.wav"));
    m_controller.unsent().add(next, QStringLiteral("left by a crash"));
    ASSERT_TRUE(sendAndWait(next));
    EXPECT_EQ(m_server.requestCount(), 1);
    EXPECT_EQ(m_controller.unsent().find(next), nullptr);
    EXPECT_EQ(m_history.texts.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Replacements, UnsentFilesTest,
                         ::testing::Values(Replacement{"Fifo",
                                                       [](const QByteArray& wav, const QByteArray&) {
                                                           return ::mkfifo(wav.constData(), 0600) == 0;
                                                       },
                                                       "not a regular file"},
                                           Replacement{"LinkToTheUsersNotes",
                                                       [](const QByteArray& wav, const QByteArray& notes) {
                                                           return ::symlink(notes.constData(), wav.constData()) == 0;
                                                       },
                                                       "it is a link"}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace dictra
