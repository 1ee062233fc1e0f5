// SPDX-License-Identifier: MIT
// Live dictations through the real application in the headless desktop of scripts/test-env.sh:
// the hotkey held over speech played into the virtual microphone while the audio streams to a
// strict stand-in of the Realtime transcription WebSocket on 127.0.0.1, the words in the pill,
// the completed transcript pasted into another process's text field, and every failure of the
// stream ending in the recording's file sent once to the file transcription service instead.
#include "BuildInfo.h"
#include "DesktopDriver.h"
#include "FakeRealtimeService.h"
#include "FakeTranscriptionService.h"
#include "SpeechAudio.h"
#include "app/AppDelegate.h"
#include "core/APIKeyStore.h"
#include "fakes/StoredPreferences.h"
#include "fakes/TestSupport.h"
#include "platform/secrets/keychain/KeychainSecretStore.h"
#include "ui/common/Spring.h"
#include "ui/pill/PillView.h"
#include "ui/pill/PillWindow.h"

#include <QDir>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace dictra {
namespace {

using e2e::FakeRealtimeService;
using e2e::FakeTranscriptionService;
using e2e::filesIn;
using e2e::waitUntil;

const QString kTargetTitle = QStringLiteral("DictraLiveTarget");
const QString kLiveText = QStringLiteral("Meet me at the station at nine, live.");
const QByteArray kFileText = "Meet me at the station at nine, from the file.";

QString recordingsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/DictraDesk/recordings");
}

quint16 portOf(const QByteArray& baseUrl)
{
    return quint16(baseUrl.mid(baseUrl.lastIndexOf(':') + 1).toUInt());
}

class LiveDictationE2E : public ::testing::Test {
protected:
    static KeychainSecretStore& keychain()
    {
        // Created on first use and never deleted, so suite setup and teardown work on the same
        // store and no destructor runs at exit.
        static auto* store = new KeychainSecretStore;
        return *store;
    }

    static void SetUpTestSuite()
    {
        // Without an X11 session nothing is created and the pointers stay null; SetUp() then fails
        // each test with a message instead of dereferencing them.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return;
        s_scratch = new QTemporaryDir;
        s_speech = s_scratch->filePath(QStringLiteral("speech.wav"));
        ASSERT_TRUE(e2e::synthesizeSpeech(QStringLiteral("Meet me at the station at nine."), s_speech));
        // Random for each run, so that finding it in the debug log in TearDown() can't be a
        // coincidence.
        s_key = "sk-live-e2e-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        ASSERT_TRUE(APIKeyStore(keychain()).save(QString::fromLatin1(s_key)));
        s_files = new FakeTranscriptionService(s_key);
        s_live = new FakeRealtimeService(s_key);
        // The application is given only the live service's URL below, so file uploads reach
        // s_files through this upstream. s_files must exist first because its port is read here.
        s_live->setHttpUpstream(portOf(s_files->baseUrl()));
        qputenv("DICTRADESK_API_BASE_URL", s_live->baseUrl());
        s_target = new e2e::PasteTargetProcess;
        ASSERT_TRUE(s_target->start(QStringLiteral(DICTRA_PASTE_TARGET), kTargetTitle, false));
    }

    static void TearDownTestSuite()
    {
        delete s_target;
        delete s_live;
        delete s_files;
        delete s_scratch;
        // The key is empty when the suite setup returned early; the keychain is then left alone.
        if (!s_key.isEmpty())
            keychain().remove(QString::fromLatin1(build::appId), QString::fromLatin1(APIKeyStore::kAccount));
        s_target = nullptr;
        s_live = nullptr;
        s_files = nullptr;
        s_scratch = nullptr;
        qunsetenv("DICTRADESK_API_BASE_URL");
    }

    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("xcb"))
            << "needs the X11 session of scripts/test-env.sh";
        ASSERT_NE(s_live, nullptr);
        test::clearPreferences();
        // Written after the preferences are cleared, which would drop it, and before the
        // application is built.
        prefs::writeFlag(QString::fromLatin1(prefs::kLiveTranscription), true);
        test::clearDebugLog();
        QDir(recordingsFolder()).removeRecursively();
        s_files->clearUploads();
        s_files->answerText(kFileText);
        s_live->clear();
        s_live->setFault(FakeRealtimeService::Fault::none);
        s_live->setTranscript(kLiveText);
        s_live->setCompletedDelayMs(150);
        ASSERT_TRUE(s_target->clear());
        // Built only after everything above is reset, so that no upload, log line or recording of
        // an earlier test is counted for this one.
        m_app = std::make_unique<AppDelegate>(QStringList{});
        m_app->start();
        // Only the microphone line is waited for. The hotkey line is checked once, right after, so
        // it must be in the log by then.
        ASSERT_TRUE(waitUntil([] { return logHas("Microphone permission: true"); }, 5000));
        ASSERT_TRUE(logHas("Hotkey manager started: true"));
        // A static setting that outlives this test's application; TearDown() switches it back on.
        SpringAnimation::setAnimationsEnabled(false);
    }

    void TearDown() override
    {
        SpringAnimation::setAnimationsEnabled(true);
        // Null when an assertion in SetUp() failed before the application was built, since
        // TearDown() runs even then.
        if (m_app)
            m_app->shutDown();
        m_app.reset();
        // Read after the shutdown, so that a key logged on the way out is found too. It covers the
        // lines since the last clearDebugLog().
        EXPECT_FALSE(test::debugLogLines().join(u'\n').contains(QString::fromLatin1(s_key)));
    }

    static bool logHas(const char* text) { return test::debugLogLines().join(u'\n').contains(QString::fromUtf8(text)); }
    AppState::Kind stateKind() const { return m_app->stateManager().state().kind(); }

    // Holds Control+Space over the spoken sentence and lets go; notes what the pill showed and
    // told a screen reader meanwhile.
    void dictate()
    {
        PillView* pill = m_app->pillWindow()->hostedView();
        QTimer watch;
        // Samples the pill every 20 ms while an event loop runs and keeps a text only when it
        // differs from the last one kept. Both lists grow in the same step, so equal indices
        // belong together. The timer is local, so sampling ends when dictate() returns, also after
        // a failed assertion.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!pill->liveText().isEmpty() && (m_shown.isEmpty() || m_shown.last() != pill->liveText())) {
                m_shown << pill->liveText();
                m_described << pill->accessibleDescription();
            }
        });
        watch.start(20);
        ASSERT_TRUE(s_target->focus());
        e2e::runTool(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("ctrl+space")});
        // Playing starts only once the recording runs; otherwise the first words would be missing
        // from it.
        ASSERT_TRUE(waitUntil([this] { return stateKind() == AppState::Kind::recording; }, 3000));
        ASSERT_TRUE(e2e::playIntoMicrophone(s_speech));
        // The keys stay down a little longer after the playing call returns, leaving room for the
        // last word to be recorded.
        e2e::pause(200);
        e2e::runTool(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("space"),
                                                 QStringLiteral("keyup"), QStringLiteral("ctrl")});
        ASSERT_TRUE(waitUntil([this] { return stateKind() != AppState::Kind::recording; }, 3000));
    }

    bool settlesIdle()
    {
        // dictate() has already seen the recording begin and end, so the idle state found here is
        // the one after the dictation, not the one before it.
        return waitUntil([&] { return stateKind() == AppState::Kind::idle; }, 20000);
    }

    QString targetTextOnceItIs(const QString& expected)
    {
        // Reads the field up to 60 times, 50 ms apart, so for at least 3 s. On a mismatch it
        // returns the last text read, which then appears in the failure message.
        QString text;
        for (int attempt = 0; attempt < 60 && (text = s_target->text()) != expected; ++attempt)
            e2e::pause(50);
        return text;
    }

    static inline QTemporaryDir* s_scratch = nullptr;
    static inline QString s_speech;
    static inline QByteArray s_key;
    static inline FakeTranscriptionService* s_files = nullptr;
    static inline FakeRealtimeService* s_live = nullptr;
    static inline e2e::PasteTargetProcess* s_target = nullptr;

    std::unique_ptr<AppDelegate> m_app;
    QStringList m_shown;
    QStringList m_described;
};

TEST_F(LiveDictationE2E, TheStreamedSpeechComesBackAsWordsInThePillAndTheCompletedTextIsPasted)
{
    dictate();
    ASSERT_TRUE(settlesIdle()) << m_app->stateManager().state().traceName().toStdString();

    EXPECT_EQ(targetTextOnceItIs(kLiveText), kLiveText);
    // The first comparison returns as soon as the text matches; a second paste would only show up
    // after this wait.
    e2e::pause(300);
    EXPECT_EQ(s_target->text(), kLiveText) << "pasted once";
    EXPECT_TRUE(s_files->uploads().empty()) << "no file was sent";
    EXPECT_TRUE(s_live->refusals().isEmpty()) << s_live->refusals().join(u';').toStdString();
    EXPECT_EQ(s_live->sessions(), 1);
    EXPECT_EQ(s_live->commits(), 1);

    // What the service heard is the sentence that was played, at 24 kHz.
    const e2e::DecodedAudio heard = e2e::decodeAudio(s_live->audioAsWav());
    EXPECT_EQ(heard.sampleRate, 24000);
    const e2e::SpeechMatch match = e2e::matchSpeech(e2e::decodeAudioFile(s_speech), heard);
    EXPECT_TRUE(match.carriesSpeech()) << match.describe().toStdString();

    // The words arrived while the user spoke, the latest on one line, also for a screen reader.
    ASSERT_FALSE(m_shown.isEmpty()) << "no words in the pill while recording";
    // The last sampled text may still be partial, so it has to be a beginning of the full
    // sentence, not equal to it.
    EXPECT_TRUE(kLiveText.startsWith(m_shown.last())) << m_shown.last().toStdString();
    // section() with -1 takes the last word, so "Meet me at" looks for "at" in the description
    // noted at the same moment.
    EXPECT_TRUE(m_described.last().contains(m_shown.last().section(u' ', -1))) << m_described.last().toStdString();
    EXPECT_TRUE(m_app->pillWindow()->hostedView()->liveText().isEmpty()) << "the words go with the recording";

    const auto& entries = m_app->historyStore().entries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].text, kLiveText);
    EXPECT_EQ(entries[0].model, QStringLiteral("gpt-live-transcribe"));
    EXPECT_EQ(filesIn(recordingsFolder()), QStringList()) << "a delivered dictation leaves no audio behind";
}

// Whatever goes wrong with the stream, the recording on disk is sent as a file, once, and only
// that text is pasted, once.
TEST_F(LiveDictationE2E, AFailedStreamFallsBackToTheFileOnceAndPastesOnce)
{
    const struct {
        const char* name;
        FakeRealtimeService::Fault fault;
    } cases[] = {
        {"closed mid-stream", FakeRealtimeService::Fault::closeMidStream},
        {"error event", FakeRealtimeService::Fault::errorEvent},
        {"completed never comes", FakeRealtimeService::Fault::neverCompletes},
        {"slow handshake", FakeRealtimeService::Fault::slowHandshake},
    };
    // One application goes through all the cases, so its history grows; that is why the last entry
    // is checked below and not the number of entries.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s_live->clear();
        s_live->setFault(c.fault);
        s_files->clearUploads();
        ASSERT_TRUE(s_target->clear());
        dictate();
        ASSERT_TRUE(settlesIdle()) << m_app->stateManager().state().traceName().toStdString();
        EXPECT_EQ(targetTextOnceItIs(QString::fromUtf8(kFileText)), QString::fromUtf8(kFileText));
        e2e::pause(500); // a late live transcript would land now
        EXPECT_EQ(s_target->text(), QString::fromUtf8(kFileText)) << "pasted once, never the live text";
        EXPECT_EQ(s_files->uploads().size(), 1u) << "the file is sent once";
        EXPECT_EQ(s_live->completedSent(), 0);
        EXPECT_EQ(m_app->historyStore().entries().constLast().text, QString::fromUtf8(kFileText));
        EXPECT_TRUE(logHas("Live transcription unavailable, sending the recording"));
        EXPECT_TRUE(logHas("[Live] The live transcription failed: "));
        // Otherwise the log lines of this case would satisfy the log checks of the next one.
        test::clearDebugLog();
        // The recording may be removed a little after the paste, so the folder is polled; the next
        // case then starts with an empty one.
        ASSERT_TRUE(waitUntil([] { return filesIn(recordingsFolder()).isEmpty(); }, 3000))
            << filesIn(recordingsFolder()).join(u' ').toStdString();
    }
}

} // namespace
} // namespace dictra
