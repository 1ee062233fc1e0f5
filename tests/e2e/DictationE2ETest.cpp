// SPDX-License-Identifier: MIT
// Whole dictations through the real application object in the headless desktop of
// scripts/test-env.sh: the hotkey pressed and released with xdotool, speech played into the
// virtual microphone, the recording compressed and uploaded to a service on 127.0.0.1, and
// the text pasted into a text field of another process. Nothing is faked inside the process.
#include "BuildInfo.h"
#include "DesktopDriver.h"
#include "FakeTranscriptionService.h"
#include "SpeechAudio.h"
#include "app/AppDelegate.h"
#include "core/APIKeyStore.h"
#include "core/DebugLog.h"
#include "core/cleanup/CleanupStyle.h"
#include "core/controller/UnsentDictations.h"
#include "core/hotkey/HotkeyManager.h"
#include "fakes/StoredPreferences.h"
#include "fakes/TestSupport.h"
#include "platform/secrets/keychain/KeychainSecretStore.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/FileTranscriptionWindow.h"
#include "ui/common/Spring.h"
#include "ui/pill/PillView.h"
#include "ui/pill/PillWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace dictra {
namespace {

using e2e::FakeTranscriptionService;
using e2e::filesIn;
using e2e::waitUntil;

const QString kTargetTitle = QStringLiteral("DictraE2ETarget");
const QByteArray kReply = "Meet me at the station at nine.";
const QByteArray kServerFailure =
    R"({"error": {"message": "The server had an error while processing your request.", "type": "server_error"}})";

QString recordingsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/DictraDesk/recordings");
}

// Removes the key of this run from the session's keyring, so that later tests in the same
// session start without one. Through the store: QtKeychain is not thread-safe, and its jobs belong
// on the store's worker thread (a job of its own on this thread raced the worker and could crash it).
void forgetKey(KeychainSecretStore& store)
{
    const SecretStore::WriteResult removed =
        store.remove(QString::fromLatin1(build::appId), QString::fromLatin1(APIKeyStore::kAccount));
    EXPECT_TRUE(removed.ok) << removed.error.toStdString();
}

// Sends this process's standard output to a file while it lives, then back.
class StdoutCapture final {
public:
    explicit StdoutCapture(const QString& path) : m_path(path)
    {
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
    ~StdoutCapture()
    {
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
    }
    QByteArray contents() const
    {
        std::fflush(stdout);
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QString m_path;
    int m_saved = -1;
};

class DictationE2E : public ::testing::Test {
protected:
    // QtKeychain binds its job executor to the thread of the process's first job, which is this
    // store's worker thread: the store lives as long as the process, across every suite here.
    static KeychainSecretStore& keychain()
    {
        static auto* store = new KeychainSecretStore;
        return *store;
    }

    static void SetUpTestSuite()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return; // each test skips
        s_scratch = new QTemporaryDir;
        s_speech = s_scratch->filePath(QStringLiteral("speech.wav"));
        ASSERT_TRUE(e2e::synthesizeSpeech(QStringLiteral("Meet me at the station at nine."), s_speech));

        // A key of this run only, in the session's keyring.
        s_key = "sk-e2e-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        ASSERT_TRUE(APIKeyStore(keychain()).save(QString::fromLatin1(s_key)));

        s_service = new FakeTranscriptionService(s_key);
        qputenv("DICTRADESK_API_BASE_URL", s_service->baseUrl());

        s_target = new e2e::PasteTargetProcess;
        ASSERT_TRUE(s_target->start(QStringLiteral(DICTRA_PASTE_TARGET), kTargetTitle, false));
    }

    static void TearDownTestSuite()
    {
        delete s_target;
        delete s_service;
        delete s_scratch;
        if (!s_key.isEmpty())
            forgetKey(keychain());
        s_target = nullptr;
        s_service = nullptr;
        s_scratch = nullptr;
        qunsetenv("DICTRADESK_API_BASE_URL");
    }

    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("xcb"))
            << "needs the X11 session of scripts/test-env.sh";
        ASSERT_NE(s_service, nullptr);
        test::clearPreferences();
        storePreferences();
        test::clearDebugLog();
        QDir(recordingsFolder()).removeRecursively();
        s_service->clearUploads();
        s_service->answerText(kReply);
        s_service->setWithdrawnModels({});
        ASSERT_TRUE(s_target->clear());

        m_stdout = std::make_unique<StdoutCapture>(s_scratch->filePath(QStringLiteral("stdout.txt")));
        m_app = std::make_unique<AppDelegate>(QStringList{}); // X11: no backend depends on the bus
        m_app->start();
        ASSERT_TRUE(waitUntil([] { return logHas("Microphone permission: true"); }, 5000)) << debugLog().toStdString();
        ASSERT_TRUE(logHas("Hotkey manager started: true"));
        // The pill's springs would only delay the click on its Retry button.
        SpringAnimation::setAnimationsEnabled(false);
    }

    void TearDown() override
    {
        SpringAnimation::setAnimationsEnabled(true);
        if (m_app)
            m_app->shutDown();
        m_app.reset();
        if (m_stdout) {
            const QByteArray printed = m_stdout->contents();
            m_stdout.reset();
            // Back where it belongs, with gtest's own failure messages among the trace lines.
            std::fwrite(printed.constData(), 1, static_cast<size_t>(printed.size()), stdout);
            // The key is a secret: it may reach the service, nothing else.
            EXPECT_FALSE(printed.contains(s_key)) << "the API key was printed";
            EXPECT_FALSE(debugLog().contains(QString::fromLatin1(s_key))) << "the API key is in the debug log";
            if (transcribes()) {
                EXPECT_TRUE(printed.contains("[DictraDesk] Recording stopped")) << "the trace was not captured";
            }
        }
    }

    // The preferences the application finds at start; none here.
    virtual void storePreferences() {}
    // Whether the test records a dictation (which leaves its trace on standard output).
    virtual bool transcribes() const { return true; }
    // The keys of the hotkey as xdotool names them, pressed in this order.
    virtual QStringList hotkeyKeys() const { return {QStringLiteral("ctrl"), QStringLiteral("space")}; }

    static QString debugLog() { return test::debugLogLines().join(QLatin1Char('\n')); }
    static bool logHas(const char* text) { return debugLog().contains(QString::fromUtf8(text)); }

    AppState::Kind stateKind() const { return m_app->stateManager().state().kind(); }

    // Holds the hotkey (Control+Space unless told) over the spoken sentence, as a user does, and
    // lets go, its key first. The silences
    // before and after it are the user's hesitation; no sentence is a hold in silence.
    void dictate(int silenceBeforeMs = 0, int silenceAfterMs = 200, bool speak = true)
    {
        ASSERT_TRUE(s_target->focus()) << "the paste target has no focus";
        const QStringList keys = hotkeyKeys();
        e2e::runTool(QStringLiteral("xdotool"), {QStringLiteral("keydown"), keys.join(QLatin1Char('+'))});
        ASSERT_TRUE(waitUntil([this] { return stateKind() == AppState::Kind::recording; }, 3000))
            << "no recording after the hotkey press: " << m_app->stateManager().state().traceName().toStdString();
        if (silenceBeforeMs > 0)
            e2e::pause(silenceBeforeMs);
        if (speak) {
            ASSERT_TRUE(e2e::playIntoMicrophone(s_speech));
        }
        e2e::pause(silenceAfterMs); // the tail of the last word, and what follows
        // Space first: held this long, Space repeats, and a repeat that falls between the release of
        // Control and that of Space types a blank into the focused field (as it would for a user who
        // lets go of Control first: the hotkey observes and never swallows keys).
        QStringList release;
        for (auto key = keys.rbegin(); key != keys.rend(); ++key)
            release << QStringLiteral("keyup") << *key;
        e2e::runTool(QStringLiteral("xdotool"), release);
        ASSERT_TRUE(waitUntil([this] { return stateKind() != AppState::Kind::recording; }, 3000));
    }

    bool settlesIn(AppState::Kind kind)
    {
        return waitUntil([&] { return stateKind() == kind; }, 20000);
    }

    QString targetTextOnceItIs(const QString& expected)
    {
        QString text;
        for (int attempt = 0; attempt < 100 && (text = s_target->text()) != expected; ++attempt)
            e2e::pause(50);
        return text;
    }

    static void expectValidUpload(const FakeTranscriptionService::Upload& upload)
    {
        EXPECT_EQ(upload.authorization, "Bearer " + s_key);
        EXPECT_EQ(upload.model, QStringLiteral("gpt-4o-transcribe"));
        EXPECT_TRUE(upload.fileName.endsWith(QLatin1String(".m4a"))) << upload.fileName.toStdString();
        EXPECT_TRUE(upload.probe.isValidM4A()) << upload.probe.problem.toStdString();
        EXPECT_EQ(upload.probe.sampleRate, 16000);
        EXPECT_EQ(upload.probe.channels, 1);
        // The sentence lasts about two seconds; a recording that lost its start or end is shorter.
        EXPECT_GT(upload.probe.seconds, 1.2);
        EXPECT_LT(upload.probe.seconds, 10.0);
        EXPECT_EQ(upload.status, 200);
        expectCarriesTheSpeech(upload);
    }

    // The upload, decoded, holds the sentence that was played into the microphone: its loudness
    // follows the played file's and lasts as long (silence or another source fails).
    static void expectCarriesTheSpeech(const FakeTranscriptionService::Upload& upload)
    {
        static const e2e::DecodedAudio played = e2e::decodeAudioFile(s_speech);
        const e2e::SpeechMatch match = e2e::matchSpeech(played, e2e::decodeAudio(upload.file));
        EXPECT_TRUE(match.carriesSpeech()) << match.describe().toStdString();
    }

    static inline QTemporaryDir* s_scratch = nullptr;
    static inline QString s_speech;
    static inline QByteArray s_key;
    static inline FakeTranscriptionService* s_service = nullptr;
    static inline e2e::PasteTargetProcess* s_target = nullptr;

    std::unique_ptr<StdoutCapture> m_stdout;
    std::unique_ptr<AppDelegate> m_app;
};

TEST_F(DictationE2E, HotkeyDictationLandsInTheFocusedApplication)
{
    dictate();
    ASSERT_TRUE(settlesIn(AppState::Kind::idle)) << m_app->stateManager().state().traceName().toStdString();

    EXPECT_EQ(targetTextOnceItIs(QString::fromUtf8(kReply)), QString::fromUtf8(kReply));
    const auto uploads = s_service->uploads();
    ASSERT_EQ(uploads.size(), 1u);
    expectValidUpload(uploads[0]);

    const auto& entries = m_app->historyStore().entries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].text, QString::fromUtf8(kReply));
    // The seconds the service counted (the stand-in's usage.seconds) and the model it was asked for.
    EXPECT_EQ(entries[0].duration, 1.5);
    EXPECT_EQ(entries[0].model, QStringLiteral("gpt-4o-transcribe"));
    EXPECT_EQ(m_app->stateManager().lastTranscription(), QString::fromUtf8(kReply));
    EXPECT_EQ(filesIn(recordingsFolder()), QStringList()) << "a delivered dictation leaves no audio behind";
}

TEST_F(DictationE2E, ServerFailureKeepsTheAudioAndRetryFromThePillDelivers)
{
    s_service->answerFailure(500, kServerFailure);
    dictate();
    ASSERT_TRUE(settlesIn(AppState::Kind::error)) << m_app->stateManager().state().traceName().toStdString();

    const std::optional<RecordingError> error = m_app->stateManager().state().recordingError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), RecordingError::Kind::transcriptionFailed);
    EXPECT_TRUE(error->errorDescription().startsWith(QStringLiteral("Transcription failed: Server error (500): ")))
        << error->errorDescription().toStdString();
    EXPECT_TRUE(error->errorDescription().contains(QStringLiteral("The server had an error")));
    EXPECT_TRUE(error->isRetryable());
    EXPECT_EQ(filesIn(recordingsFolder()).size(), 1) << filesIn(recordingsFolder()).join(u' ').toStdString();
    EXPECT_TRUE(m_app->historyStore().entries().isEmpty());
    EXPECT_EQ(s_target->text(), QString());

    // The service is back; the user clicks Retry on the pill, the focus stays in the target.
    s_service->answerText(kReply);
    PillView* pill = m_app->pillWindow()->hostedView();
    auto* retry = pill->findChild<QWidget*>(QStringLiteral("pill.retry"));
    ASSERT_NE(retry, nullptr);
    ASSERT_TRUE(waitUntil([&] { return retry->isVisible() && !pill->hasRunningAnimation(); }, 3000));
    ASSERT_TRUE(s_target->focus());
    const QPoint at = retry->mapToGlobal(retry->rect().center());
    e2e::runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()),
                                             QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(settlesIn(AppState::Kind::idle)) << m_app->stateManager().state().traceName().toStdString();

    EXPECT_EQ(targetTextOnceItIs(QString::fromUtf8(kReply)), QString::fromUtf8(kReply));
    const auto uploads = s_service->uploads();
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].status, 500);
    expectValidUpload(uploads[1]);
    EXPECT_EQ(uploads[1].file, uploads[0].file) << "the retry sends the recording that failed";
    ASSERT_EQ(m_app->historyStore().entries().size(), 1);
    EXPECT_EQ(filesIn(recordingsFolder()), QStringList());
}

TEST_F(DictationE2E, AWithdrawnModelKeepsTheAudioUnsentAndOneSendAfterTheSwitchBringsTheText)
{
    s_service->setWithdrawnModels({QStringLiteral("gpt-4o-transcribe")});
    dictate();
    ASSERT_TRUE(settlesIn(AppState::Kind::error)) << m_app->stateManager().state().traceName().toStdString();

    const QString message = QStringLiteral(
        "The service does not offer the model gpt-4o-transcribe to this key (it may have been retired, or your "
        "project has no access to it). Choose another model in Settings.");
    PillView* pill = m_app->pillWindow()->hostedView();
    auto* settings = pill->findChild<QWidget*>(QStringLiteral("pill.settings"));
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(waitUntil([&] { return settings->isVisible(); }, 3000)) << "the pill offers Settings";
    EXPECT_FALSE(pill->findChild<QWidget*>(QStringLiteral("pill.retry"))->isVisible());
    EXPECT_EQ(pill->findChild<ElidedLabel*>(QStringLiteral("pill.errorText"))->text(), message);
    const auto& unsent = m_app->controller().unsent().entries();
    ASSERT_EQ(unsent.size(), 1);
    EXPECT_EQ(unsent[0].reason, message);
    const QString wav = unsent[0].wavPath;
    EXPECT_FALSE(UnsentDictations::audioFileOf(wav).isEmpty()) << "the audio is kept";
    EXPECT_TRUE(m_app->historyStore().entries().isEmpty());

    // Another model chosen; one Send from the unsent list brings the text back.
    prefs::writeText(QString::fromLatin1(prefs::kTranscriptionModel), QStringLiteral("whisper-large-v3"));
    m_app->controller().sendUnsent(wav);
    ASSERT_TRUE(waitUntil([&] { return m_app->historyStore().entries().size() == 1; }, 20000));
    EXPECT_EQ(m_app->historyStore().entries()[0].text, QString::fromUtf8(kReply));
    EXPECT_EQ(m_app->historyStore().entries()[0].model, QStringLiteral("whisper-large-v3"));
    EXPECT_EQ(stateKind(), AppState::Kind::idle) << "the pill's failure ended with the send";
    EXPECT_TRUE(m_app->controller().unsent().isEmpty());
    const auto uploads = s_service->uploads();
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].status, 404);
    EXPECT_EQ(uploads[1].model, QStringLiteral("whisper-large-v3"));
    EXPECT_EQ(uploads[1].status, 200);
    EXPECT_TRUE(uploads[1].probe.isValidM4A()) << uploads[1].probe.problem.toStdString();
    EXPECT_EQ(uploads[1].file, uploads[0].file) << "the same recording is sent";
    EXPECT_EQ(filesIn(recordingsFolder()), QStringList());
}

TEST_F(DictationE2E, ASilentHoldIsNotSentAndWaitsForSendAnyway)
{
    dictate(0, 2000, false);
    ASSERT_TRUE(settlesIn(AppState::Kind::error)) << m_app->stateManager().state().traceName().toStdString();
    EXPECT_EQ(m_app->stateManager().state().recordingError()->kind(), RecordingError::Kind::nothingHeard);
    PillView* pill = m_app->pillWindow()->hostedView();
    EXPECT_EQ(pill->findChild<ElidedLabel*>(QStringLiteral("pill.errorText"))->text(),
              QStringLiteral("Nothing was heard"));
    EXPECT_TRUE(s_service->uploads().empty()) << "silence was sent to the service";
    EXPECT_EQ(s_target->text(), QString()) << "something was pasted";

    const auto& unsent = m_app->controller().unsent().entries();
    ASSERT_EQ(unsent.size(), 1);
    EXPECT_EQ(unsent[0].origin, UnsentDictation::Origin::nothingHeard);
    const QString wav = unsent[0].wavPath;
    EXPECT_FALSE(UnsentDictations::audioFileOf(wav).isEmpty()) << "the recording is kept";

    // The detector may have missed very quiet speech: Send anyway uploads the whole recording.
    m_app->controller().sendUnsent(wav);
    ASSERT_TRUE(waitUntil([&] { return m_app->historyStore().entries().size() == 1; }, 20000));
    const auto uploads = s_service->uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_TRUE(uploads[0].probe.isValidM4A()) << uploads[0].probe.problem.toStdString();
    EXPECT_GT(uploads[0].probe.seconds, 1.8) << "the whole hold is sent";
    EXPECT_TRUE(m_app->controller().unsent().isEmpty());
    EXPECT_EQ(filesIn(recordingsFolder()), QStringList());
}

TEST_F(DictationE2E, SilenceAroundTheSpeechIsLeftOutOfTheUpload)
{
    QElapsedTimer held;
    held.start();
    dictate(1200, 1500);
    const double heldSeconds = double(held.elapsed()) / 1000.0;
    ASSERT_TRUE(settlesIn(AppState::Kind::idle)) << m_app->stateManager().state().traceName().toStdString();
    EXPECT_EQ(targetTextOnceItIs(QString::fromUtf8(kReply)), QString::fromUtf8(kReply));
    const auto uploads = s_service->uploads();
    ASSERT_EQ(uploads.size(), 1u);
    expectValidUpload(uploads[0]); // the whole sentence is there
    // 2.7 s of silence, less the 0.3 s kept on either side of the speech.
    EXPECT_LT(uploads[0].probe.seconds, heldSeconds - 1.8)
        << "held " << heldSeconds << " s, uploaded " << uploads[0].probe.seconds << " s";
}

// A chord of the user's own, stored as the settings store it: its hold is a whole dictation.
struct CustomChord {
    const char* stored; // customHotkey
    QStringList keys;   // as xdotool names them
};

class CustomHotkeyDictationE2E : public DictationE2E, public ::testing::WithParamInterface<CustomChord> {
protected:
    void storePreferences() override
    {
        prefs::writeText(QString::fromLatin1(prefs::kHotkeyType), QStringLiteral("custom"));
        prefs::writeText(QString::fromLatin1(settingstable::entry(Setting::customHotkey).key),
                         QString::fromLatin1(GetParam().stored));
    }
    QStringList hotkeyKeys() const override { return GetParam().keys; }
};

TEST_P(CustomHotkeyDictationE2E, HoldingItLandsTheSpeechInTheFocusedApplication)
{
    EXPECT_EQ(m_app->hotkeyManager().currentHotkey().toPortableText(), QString::fromLatin1(GetParam().stored));
    dictate();
    ASSERT_TRUE(settlesIn(AppState::Kind::idle)) << m_app->stateManager().state().traceName().toStdString();
    EXPECT_EQ(targetTextOnceItIs(QString::fromUtf8(kReply)), QString::fromUtf8(kReply));
    const auto uploads = s_service->uploads();
    ASSERT_EQ(uploads.size(), 1u);
    expectValidUpload(uploads[0]);
}

INSTANTIATE_TEST_SUITE_P(Chords, CustomHotkeyDictationE2E,
                         ::testing::Values(CustomChord{"Ctrl+Alt+D", {"ctrl", "alt", "d"}}, CustomChord{"F9", {"F9"}}),
                         [](const auto& param) { return param.index == 0 ? "ControlAltD" : "F9"; });

// The same dictation with the hotkey in toggle mode: one press and release starts, the speech
// plays with no key held, the next press and release stops and sends.
// The last text pasted again into the focused field: from the tray menu, and from the hotkey of
// its action (Control+Space here; push-to-talk moves to Alt+Space).
class PasteAgainE2E : public DictationE2E {
protected:
    void storePreferences() override
    {
        prefs::writeText(QString::fromLatin1(prefs::kHotkeyType), QStringLiteral("opt+space"));
        prefs::writeText(QString::fromLatin1(prefs::kPasteLastHotkey), QStringLiteral("ctrl+space"));
    }
    bool transcribes() const override { return false; }
};

TEST_F(PasteAgainE2E, TheLastTextLandsAgainFromTheTrayMenuAndFromItsHotkey)
{
    const QString text = QStringLiteral("Once more, with feeling.");
    m_app->historyStore().addEntry(text, 2.0, QStringLiteral("gpt-transcribe"));

    ASSERT_NE(m_app->tray(), nullptr);
    ASSERT_NE(m_app->tray()->contextMenu(), nullptr);
    auto* fromMenu = m_app->tray()->contextMenu()->findChild<QAction*>(QStringLiteral("trayPasteLast"));
    ASSERT_NE(fromMenu, nullptr);
    EXPECT_EQ(fromMenu->text(), QStringLiteral("Paste last transcription"));
    ASSERT_TRUE(s_target->focus());
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    fromMenu->trigger();
    EXPECT_EQ(targetTextOnceItIs(text), text);

    ASSERT_TRUE(s_target->clear());
    ASSERT_TRUE(s_target->focus());
    // The dispatcher takes deliveries closer than half a second for one: this one comes after.
    const auto debounceMs = qint64(OutputDispatcher::debounceInterval * 1000) + 50;
    ASSERT_TRUE(waitUntil([&] { return sinceFirst.elapsed() > debounceMs; }, 5000));
    e2e::runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+space")});
    EXPECT_EQ(targetTextOnceItIs(text), text);
    EXPECT_EQ(stateKind(), AppState::Kind::idle) << "the action's chord started no recording";
    EXPECT_TRUE(s_service->uploads().empty());
    EXPECT_EQ(m_app->historyStore().entries().size(), 1) << "pasting again adds no entry";
}

// A file chosen from the tray menu or dropped on the dashboard: decoded, sent, and its text put
// into the history and onto the clipboard, with the progress window saying so.
class FileE2E : public DictationE2E {
protected:
    bool transcribes() const override { return false; }
};

TEST_F(FileE2E, ADroppedFileLandsInTheHistoryAndOnTheClipboard)
{
    ASSERT_NE(m_app->tray()->contextMenu()->findChild<QAction*>(QStringLiteral("trayTranscribeFile")), nullptr);
    s_service->answerText("The station at nine.");
    m_app->openHistory();
    QWidget* view = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!view)
            view = top->findChild<QWidget*>(QStringLiteral("historyView"));
    }
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->acceptDrops());
    // The drop, as the window system delivers it.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(s_speech)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &drop);

    ASSERT_TRUE(waitUntil([&] { return !m_app->historyStore().entries().isEmpty(); }, 30000));
    EXPECT_EQ(m_app->historyStore().entries().constFirst().text, QStringLiteral("The station at nine."));
    EXPECT_TRUE(
        waitUntil([] { return QGuiApplication::clipboard()->text() == QStringLiteral("The station at nine."); }, 5000));
    const auto uploads = s_service->uploads();
    ASSERT_EQ(uploads.size(), 1u);
    expectCarriesTheSpeech(uploads[0]);
    auto* status = m_app->fileTranscriptionWindow()->findChild<QLabel*>(QStringLiteral("fileTranscriptionStatus"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), QStringLiteral("Done: the text is on the clipboard and in the history."));
    m_app->fileTranscriptionWindow()->close();
}

class ToggleDictationE2E : public DictationE2E {
protected:
    void storePreferences() override
    {
        prefs::writeText(QString::fromLatin1(prefs::kRecordingMode), QStringLiteral("toggle"));
    }
};

TEST_F(ToggleDictationE2E, PressToStartPressToStopLandsInTheFocusedApplication)
{
    ASSERT_EQ(m_app->hotkeyManager().recordingMode(), RecordingMode::toggle);
    ASSERT_TRUE(s_target->focus()) << "the paste target has no focus";
    e2e::runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+space")});
    ASSERT_TRUE(waitUntil([this] { return stateKind() == AppState::Kind::recording; }, 3000))
        << "no recording after the hotkey press: " << m_app->stateManager().state().traceName().toStdString();
    ASSERT_TRUE(e2e::playIntoMicrophone(s_speech));
    e2e::pause(200); // the tail of the last word
    EXPECT_EQ(stateKind(), AppState::Kind::recording) << "the release of the first press stopped the recording";
    e2e::runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+space")});
    ASSERT_TRUE(settlesIn(AppState::Kind::idle)) << m_app->stateManager().state().traceName().toStdString();

    EXPECT_EQ(targetTextOnceItIs(QString::fromUtf8(kReply)), QString::fromUtf8(kReply));
    const auto uploads = s_service->uploads();
    ASSERT_EQ(uploads.size(), 1u);
    expectValidUpload(uploads[0]);
    ASSERT_EQ(m_app->historyStore().entries().size(), 1);
    EXPECT_EQ(filesIn(recordingsFolder()), QStringList()) << "a delivered dictation leaves no audio behind";
}

// The user's own words set before the start: one replacement and one snippet.
class UserWordsDictationE2E : public DictationE2E {
protected:
    void storePreferences() override
    {
        prefs::writeText(QString::fromLatin1(prefs::kReplacements), QStringLiteral("the station => Central Station\n"));
        prefs::writeText(QString::fromLatin1(prefs::kSnippets), QStringLiteral("sign off => Best regards, Jo\n"));
    }
};

TEST_F(UserWordsDictationE2E, AReplacementAndASnippetLandAsSetAndTheHistoryKeepsTheTranscript)
{
    dictate();
    ASSERT_TRUE(settlesIn(AppState::Kind::idle)) << m_app->stateManager().state().traceName().toStdString();
    const QString replaced = QStringLiteral("Meet me at Central Station at nine.");
    EXPECT_EQ(targetTextOnceItIs(replaced), replaced);
    auto uploads = s_service->uploads();
    ASSERT_EQ(uploads.size(), 1u);
    expectValidUpload(uploads[0]);
    EXPECT_TRUE(uploads[0].fields.contains(qMakePair(QStringLiteral("prompt"), QStringLiteral("Central Station"))))
        << "what a replacement writes is sent as a word to recognise";
    ASSERT_EQ(m_app->historyStore().entries().size(), 1);
    EXPECT_EQ(m_app->historyStore().entries()[0].text, replaced);
    EXPECT_EQ(m_app->historyStore().entries()[0].originalText, QString::fromUtf8(kReply));

    // A dictation of only the trigger, as the service writes it, pastes only the snippet's text.
    ASSERT_TRUE(s_target->clear());
    s_service->answerText("Sign off.");
    dictate();
    ASSERT_TRUE(settlesIn(AppState::Kind::idle)) << m_app->stateManager().state().traceName().toStdString();
    const QString snippet = QStringLiteral("Best regards, Jo");
    EXPECT_EQ(targetTextOnceItIs(snippet), snippet);
    ASSERT_EQ(m_app->historyStore().entries().size(), 2);
    EXPECT_EQ(m_app->historyStore().entries()[0].text, snippet);
    EXPECT_EQ(m_app->historyStore().entries()[0].originalText, QStringLiteral("Sign off."));
    EXPECT_EQ(m_app->stateManager().lastTranscription(), snippet);
    EXPECT_EQ(filesIn(recordingsFolder()), QStringList());
}

// The same dictation with "Tidy my dictation" on: the chat service's text is pasted, the history
// keeps what was said beside it, and the audio went up once.
class TidiedDictationE2E : public DictationE2E {
protected:
    void storePreferences() override
    {
        prefs::writeFlag(QString::fromLatin1(prefs::kCleanupEnabled), true);
        s_service->setChatAnswer(QStringLiteral("Hello, tidied."));
    }
    void TearDown() override
    {
        DictationE2E::TearDown();
        s_service->setChatAnswer({});
    }
};

TEST_F(TidiedDictationE2E, TheTidiedTextLandsAndTheHistoryKeepsWhatWasSaid)
{
    // Written again just before: the preferences are shared with the tests that run beside this one.
    prefs::writeFlag(QString::fromLatin1(prefs::kCleanupEnabled), true);
    dictate();
    ASSERT_TRUE(settlesIn(AppState::Kind::idle)) << m_app->stateManager().state().traceName().toStdString();
    EXPECT_EQ(targetTextOnceItIs(QStringLiteral("Hello, tidied.")), QStringLiteral("Hello, tidied."));
    EXPECT_EQ(s_service->uploads().size(), 1u);
    const QList<QByteArray> chats = s_service->chatRequests();
    ASSERT_FALSE(chats.isEmpty());
    EXPECT_TRUE(chats.last().contains(kReply)) << chats.last().constData();
    const auto& entries = m_app->historyStore().entries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].text, QStringLiteral("Hello, tidied."));
    EXPECT_EQ(entries[0].originalText, QString::fromUtf8(kReply));
}

// The style of the focused application: the real application reads the target's WM_CLASS at the
// key press, asks the chat service in that application's style and keeps the style in the
// history; verbatim asks nothing.
TEST_F(TidiedDictationE2E, TheFocusedApplicationsStyleIsAskedForAndKept)
{
    prefs::writeFlag(QString::fromLatin1(prefs::kCleanupEnabled), true);
    prefs::writeText(QString::fromLatin1(prefs::kAppStyles), QStringLiteral("paste_target => message"));
    prefs::writeText(QString::fromLatin1(prefs::kCleanupStyle), QStringLiteral("formal"));
    const qsizetype before = s_service->chatRequests().size();
    dictate();
    ASSERT_TRUE(settlesIn(AppState::Kind::idle)) << m_app->stateManager().state().traceName().toStdString();
    EXPECT_EQ(targetTextOnceItIs(QStringLiteral("Hello, tidied.")), QStringLiteral("Hello, tidied."));
    const QList<QByteArray> chats = s_service->chatRequests();
    ASSERT_EQ(chats.size(), before + 1);
    const QString system = QJsonDocument::fromJson(chats.last())
                               .object()
                               .value(QStringLiteral("messages"))
                               .toArray()
                               .first()
                               .toObject()
                               .value(QStringLiteral("content"))
                               .toString();
    EXPECT_TRUE(system.contains(cleanup::styleText(cleanup::Style::message))) << system.toStdString();
    EXPECT_FALSE(system.contains(cleanup::styleText(cleanup::Style::formal))) << "not the default style";
    ASSERT_EQ(m_app->historyStore().entries().size(), 1);
    EXPECT_EQ(m_app->historyStore().entries()[0].style, QStringLiteral("message"));

    ASSERT_TRUE(s_target->clear());
    prefs::writeText(QString::fromLatin1(prefs::kAppStyles), QStringLiteral("Paste_Target => verbatim"));
    dictate();
    ASSERT_TRUE(settlesIn(AppState::Kind::idle)) << m_app->stateManager().state().traceName().toStdString();
    EXPECT_EQ(targetTextOnceItIs(QString::fromUtf8(kReply)), QString::fromUtf8(kReply));
    EXPECT_EQ(s_service->chatRequests().size(), before + 1) << "verbatim asks the chat service nothing";
    ASSERT_EQ(m_app->historyStore().entries().size(), 2);
    EXPECT_EQ(m_app->historyStore().entries()[0].style, QStringLiteral("verbatim"));
}

} // namespace
} // namespace dictra
