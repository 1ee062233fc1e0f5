// SPDX-License-Identifier: MIT
// One dictation's files, step by step: the real recorder on the session's microphone, the real
// compression and HTTP client against a local server, and the recovery scan. After each step the
// recordings folder holds exactly the files the dictation still needs: none left behind once its
// text is delivered or it is discarded, none lost while it waits.
#include "ChosenSpeech.h"
#include "FaultServer.h"
#include "app/Adapters.h"
#include "app/Recovery.h"
#include "controller/ControllerFakes.h"
#include "core/AppState.h"
#include "core/DictationFiles.h"
#include "core/controller/DictationController.h"
#include "fakes/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

namespace dictra {
namespace {

class DictationFilesWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid());
        qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
        ASSERT_TRUE(m_server.listening());
        qputenv("DICTRADESK_API_BASE_URL", m_server.baseUrl().toUtf8());
        test::clearDebugLog();
    }

    QString folder() const { return m_recorder.recordingsDirectory(); }

    // The names in the recordings folder, of every kind of file, sorted.
    QStringList files() const
    {
        return QDir(folder()).entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Records a short while and stops; the recording's path once the upload has settled.
    QString dictate()
    {
        QSignalSpy settled(&m_controller, &DictationController::transcriptionSettled);
        QSignalSpy started(&m_recorderPort, &RecorderPort::started);
        m_controller.startRecording();
        if (!QTest::qWaitFor([&] { return m_state.state().kind() == AppState::Kind::recording; }, 5000)) {
            ADD_FAILURE() << "did not start: " << m_state.state().traceName().toStdString();
            return {};
        }
        if (started.isEmpty()) {
            ADD_FAILURE() << "no recording was started";
            return {};
        }
        const QString wav = started.first().first().toString();
        QTest::qWait(600); // the length of the dictation, not a wait for an outcome
        m_controller.stopRecording();
        if (m_recorderPort.speech)
            EXPECT_TRUE(QTest::qWaitFor([&] { return !settled.isEmpty(); }, 20000)) << "no outcome";
        else
            EXPECT_TRUE(QTest::qWaitFor([&] { return m_controller.unsent().find(wav) != nullptr; }, 20000));
        return wav;
    }

    bool settle(const std::function<void()>& action)
    {
        QSignalSpy settled(&m_controller, &DictationController::transcriptionSettled);
        action();
        return QTest::qWaitFor([&] { return !settled.isEmpty(); }, 20000);
    }

    static QString nameOf(const QString& path) { return QFileInfo(path).fileName(); }

    QTemporaryDir m_data{QDir::tempPath() + QStringLiteral("/dictation-walk-XXXXXX")};
    std::atomic<soak::Fault> m_answer{soak::Fault::ok};
    soak::FaultServer m_server{[this](int) { return m_answer.load(); }};
    AppStateManager m_state;
    AudioRecorder m_recorder;
    TranscriptionManager m_manager{[] { return std::optional<QString>(QStringLiteral("sk-test-0123456789")); }};
    RecorderAdapter m_realRecorder{m_recorder};
    ChosenSpeech m_recorderPort{m_realRecorder};
    const Settings m_settings;
    TranscriberAdapter m_transcriberPort{m_manager, m_settings};
    test::FakeOutput m_output;
    test::FakeHistory m_history;
    test::FakeKeys m_keys;
    DictationController m_controller{m_state, {m_recorderPort, m_transcriberPort, m_output, m_history, m_keys}};
};

TEST_F(DictationFilesWalk, noFileIsLeftBehindOrLostFromRecordingToDelivery)
{
    // Success: the text is delivered and nothing stays.
    const QString first = dictate();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(m_history.texts.size(), 1);
    EXPECT_EQ(files(), QStringList()) << "after a success";

    // Failure: the audio stays, in one file, with no encoding left over.
    m_answer = soak::Fault::serverError;
    const QString failed = dictate();
    ASSERT_TRUE(m_state.state().isError()) << m_state.state().traceName().toStdString();
    const QString audio = DictationFiles::audioFileOf(failed);
    ASSERT_FALSE(audio.isEmpty()) << "the failed dictation's audio is lost";
    EXPECT_EQ(files(), QStringList({nameOf(audio)})) << "after a failure";

    // Retry that fails again keeps it; one that succeeds removes it.
    ASSERT_TRUE(settle([&] { m_controller.retryTranscription(); }));
    ASSERT_TRUE(m_state.state().isError());
    EXPECT_EQ(files(), QStringList({nameOf(DictationFiles::audioFileOf(failed))})) << "after a failed retry";
    m_answer = soak::Fault::ok;
    ASSERT_TRUE(settle([&] { m_controller.retryTranscription(); }));
    EXPECT_EQ(m_history.texts.size(), 2);
    EXPECT_EQ(files(), QStringList()) << "after a successful retry";

    // Discard after a failure leaves nothing.
    m_answer = soak::Fault::serverError;
    const QString discarded = dictate();
    ASSERT_TRUE(m_state.state().isError());
    EXPECT_FALSE(files().isEmpty());
    m_controller.discardRecording();
    EXPECT_EQ(files(), QStringList()) << "after Discard";

    // Crash: a recording with an unfinished encoding of every kind beside it, as a process killed
    // mid-way leaves them. The scan keeps the recording, removes the rest and lists it as unsent.
    m_answer = soak::Fault::ok;
    m_recorderPort.speech = false; // a silent recording is kept unsent: its WAV is the crash's
    const QString crashed = dictate();
    ASSERT_NE(m_controller.unsent().find(crashed), nullptr);
    m_controller.unsent().remove(crashed); // the list a crash would lose
    for (const QString& leftover : {DictationFiles::twinPath(crashed), DictationFiles::temporaryPath(crashed),
                                    DictationFiles::segmentPath(crashed, 0), DictationFiles::segmentPath(crashed, 1)}) {
        QFile file(leftover);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << leftover.toStdString();
        file.write("partial");
    }
    EXPECT_EQ(DictationFiles::filesOf(crashed).size(), 5);
    Recovery recovery(m_state, folder());
    recovery.setUnsentList(&m_controller.unsent());
    recovery.scan();
    QCoreApplication::processEvents();
    ASSERT_NE(m_controller.unsent().find(crashed), nullptr) << "the recovered dictation is not listed";
    EXPECT_EQ(files(), QStringList({nameOf(crashed)})) << "after the recovery scan";

    // Send from the unsent list delivers it and removes every file.
    ASSERT_TRUE(settle([&] { m_controller.sendUnsent(crashed); }));
    EXPECT_EQ(m_controller.unsent().find(crashed), nullptr);
    EXPECT_EQ(m_history.texts.size(), 3);
    EXPECT_EQ(files(), QStringList()) << "after Send";
    EXPECT_EQ(m_server.requestCount(), 6);
    (void)discarded;
}

// Naming and ownership: every kind of file is told apart and traced to its recording, and
// deleting a dictation removes a link in its place without touching what the link points to.
TEST(DictationFiles, namesKindsAndRemoval)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = DictationFiles::newRecordingPath(dir.path());
    EXPECT_EQ(DictationFiles::kindOf(QFileInfo(wav).fileName()), DictationFiles::Kind::recording);
    struct Case {
        QString path;
        std::optional<DictationFiles::Kind> kind;
    };
    const Case cases[] = {
        {DictationFiles::twinPath(wav), DictationFiles::Kind::twin},
        {DictationFiles::compressedPath(wav), DictationFiles::Kind::compressed},
        {DictationFiles::temporaryPath(wav), DictationFiles::Kind::temporary},
        {DictationFiles::segmentPath(wav, 12), DictationFiles::Kind::segment},
        {dir.filePath(QStringLiteral("notes.wav")), std::nullopt},
        {wav + QStringLiteral(".bak"), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DictationFiles::kindOf(QFileInfo(c.path).fileName()), c.kind) << c.path.toStdString();
        EXPECT_EQ(DictationFiles::recordingOf(c.path), c.kind ? wav : QString()) << c.path.toStdString();
    }
    EXPECT_TRUE(DictationFiles::recordedAtSecs(wav).has_value());

    const QString notes = dir.filePath(QStringLiteral("notes.txt"));
    QFile(notes).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(notes, wav));
    for (const Case& c : cases) {
        QFile file(c.path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(DictationFiles::filesOf(wav).size(), 5);
    DictationFiles::removeAll(wav);
    EXPECT_TRUE(DictationFiles::filesOf(wav).isEmpty());
    EXPECT_FALSE(QFileInfo(wav).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(notes)) << "deleting the dictation followed its link";
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("notes.wav"))));
}

} // namespace
} // namespace dictra
