// SPDX-License-Identifier: MIT
// Whole dictations on a headless sway (scripts/test-env-wayland.sh): the shipped dictradesk runs
// as a native Wayland client; sway's key bindings run `dictradesk start` / `dictradesk stop` on a
// held Ctrl+Space typed by a virtual keyboard; speech is played into the virtual microphone; a
// service on 127.0.0.1 answers; the text lands in a native Wayland Qt field through the app's
// own virtual keyboard, or on the Wayland clipboard in clipboard-only mode.
#include "DesktopDriver.h"
#include "FakeTranscriptionService.h"
#include "SpeechAudio.h"
#include "SwayDriver.h"
#include "core/APIKeyStore.h"
#include "core/hotkey/CompositorBinding.h"
#include "fakes/StoredPreferences.h"
#include "fakes/TestSupport.h"
#include "platform/injection/PasteTimings.h"
#include "platform/secrets/keychain/KeychainSecretStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Runs dictations from key press to delivered text and checks each stage from outside the app: its
// log, the uploads at the fake service, the focused window, the field or clipboard, and the
// screen. The fixture starts one app, service and target window for its tests, and SetUp resets
// the field, the focus and the service between them. dictate() drives a recording and returns once
// an upload has arrived, so the delivery of the text still has to be waited for. The fallback test
// runs an app and a service of its own with other settings.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace dictra {
namespace {

using e2e::waitUntil;

const QString kTargetTitle = QStringLiteral("DictraWaylandTarget");
const QByteArray kReply = "Meet me at the station at nine.";
constexpr int kOutputHeight = 720;
constexpr int kOutputWidth = 1280;

bool logHas(const QString& line)
{
    // The whole log is searched, so an entry from an earlier dictation would count as well. Tests
    // clear the log before they wait for a line. Comparing the end allows for whatever precedes
    // the message in an entry.
    for (const QString& entry : test::debugLogLines()) {
        if (entry.endsWith(line))
            return true;
    }
    return false;
}

// The shipped binary, started as a user's session would start it.
class AppProcess final {
public:
    bool start(const QByteArray& baseUrl, const QStringList& extraEnvironment = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DICTRADESK_API_BASE_URL"), QString::fromLatin1(baseUrl));
        for (const QString& entry : extraEnvironment)
            environment.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(e2e::waylandBin(QStringLiteral("dictradesk")), {});
        return m_process.waitForStarted(5000) &&
               waitUntil([] { return logHas(QStringLiteral("=== DictraDesk Started ===")); }, 15000);
    }
    ~AppProcess()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }
    // Whether the app's trace lines on standard output (all of them so far) hold line.
    bool printed(const QByteArray& line)
    {
        m_output += m_process.readAllStandardOutput();
        return m_output.contains(line);
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

class WaylandDictation : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("wayland"))
            << "needs the Wayland session of scripts/test-env-wayland.sh";
        test::clearPreferences();
        test::clearDebugLog();
        s_scratch = new QTemporaryDir;
        s_speech = s_scratch->filePath(QStringLiteral("speech.wav"));
        ASSERT_TRUE(e2e::synthesizeSpeech(QString::fromLatin1(kReply), s_speech));

        const QByteArray key = "sk-wl-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        KeychainSecretStore secrets;
        ASSERT_TRUE(APIKeyStore(secrets).save(QString::fromLatin1(key)));
        s_service = new e2e::FakeTranscriptionService(key);

        const QString program = e2e::waylandBin(QStringLiteral("dictradesk"));
        e2e::swaymsg({QStringLiteral("bindsym --no-repeat Ctrl+space exec %1 start").arg(program)});
        e2e::swaymsg({QStringLiteral("bindsym --release Ctrl+space exec %1 stop").arg(program)});
        e2e::swaymsg({QStringLiteral("bindsym --no-repeat Ctrl+Shift+space exec %1 edit-start").arg(program)});
        e2e::swaymsg({QStringLiteral("bindsym --release Ctrl+Shift+space exec %1 edit-stop").arg(program)});

        s_target = new e2e::PasteTargetProcess;
        ASSERT_TRUE(s_target->start(e2e::waylandBin(QStringLiteral("paste_target")), kTargetTitle, false));
        s_app = new AppProcess;
        ASSERT_TRUE(s_app->start(s_service->baseUrl())) << "the app did not start";
    }

    static void TearDownTestSuite()
    {
        // The app goes first, while the service it talks to still exists, and the folder with the
        // speech file goes last.
        delete s_app;
        delete s_target;
        delete s_service;
        delete s_scratch;
        s_app = nullptr;
        s_target = nullptr;
        s_service = nullptr;
        s_scratch = nullptr;
    }

    void SetUp() override
    {
        // The app object is the last one made in the suite's set-up. If it is null, set-up stopped
        // early and the target or the service used below may be null too.
        ASSERT_NE(s_app, nullptr);
        ASSERT_TRUE(s_target->clear());
        ASSERT_TRUE(e2e::focusWindow(kTargetTitle));
        // Dropping earlier uploads lets checkUpload() expect exactly one for this test.
        s_service->clearUploads();
        s_service->answerText(kReply);
    }

    // Holds Ctrl+Space (or another chord bound in sway) while the sentence plays; checks the focus
    // stays on the field throughout.
    void dictate(const QStringList& modifiers = {QStringLiteral("ctrl")}, const QString& key = QStringLiteral("space"))
    {
        e2e::HeldKey hotkey;
        hotkey.start(modifiers, key, 3500);
        ASSERT_TRUE(
            waitUntil([] { return logHas(QStringLiteral("Command start received - starting recording")); }, 5000));
        EXPECT_EQ(e2e::focusedWindow(), kTargetTitle) << "recording took the focus";
        ASSERT_TRUE(e2e::playIntoMicrophone(s_speech));
        ASSERT_TRUE(hotkey.waitFinished(10000));
        ASSERT_TRUE(
            waitUntil([] { return logHas(QStringLiteral("Command stop received - stopping recording")); }, 5000));
        ASSERT_TRUE(waitUntil([] { return !s_service->uploads().empty(); }, 20000)) << "nothing was uploaded";
    }

    // The field's text is asked for with a request of its own, which waits: poll between waits.
    static bool fieldShows(const QString& text)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10000) {
            if (s_target->text() == text)
                return true;
            e2e::pause(50);
        }
        return false;
    }

    // Whether the field shows nothing for ms from now (asked every 20 ms, between waits).
    static bool fieldStaysEmptyFor(int ms)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < ms) {
            if (!s_target->text().isEmpty())
                return false;
            e2e::pause(20);
        }
        return s_target->text().isEmpty();
    }

    static void checkUpload()
    {
        const auto uploads = s_service->uploads();
        ASSERT_EQ(uploads.size(), 1u);
        EXPECT_TRUE(uploads[0].probe.problem.isEmpty()) << uploads[0].probe.problem.toStdString();
        EXPECT_EQ(uploads[0].probe.codec, QStringLiteral("aac"));
        EXPECT_GT(uploads[0].probe.seconds, 1.5) << "the recording should hold the whole sentence";
        // Decoded, it holds the sentence played into the microphone: its loudness follows the
        // played file's and lasts as long (silence, another source or a cut sentence fails).
        static const e2e::DecodedAudio played = e2e::decodeAudioFile(s_speech);
        const e2e::SpeechMatch match = e2e::matchSpeech(played, e2e::decodeAudio(uploads[0].file));
        EXPECT_TRUE(match.carriesSpeech()) << match.describe().toStdString();
    }

    static inline QTemporaryDir* s_scratch = nullptr;
    static inline QString s_speech;
    static inline e2e::FakeTranscriptionService* s_service = nullptr;
    static inline e2e::PasteTargetProcess* s_target = nullptr;
    static inline AppProcess* s_app = nullptr;
};

TEST_F(WaylandDictation, AHeldHotkeyPastesTheSpeechIntoTheNativeField)
{
    // Without this, the start and stop lines of an earlier dictation would satisfy the waits in
    // dictate() before this one has got that far.
    test::clearDebugLog();
    dictate();
    checkUpload();
    EXPECT_TRUE(fieldShows(QString::fromLatin1(kReply))) << "field: " << s_target->text().toStdString();
    EXPECT_EQ(e2e::focusedWindow(), kTargetTitle) << "the focus left the field";

    // The pill stands above the field at the bottom centre, on the overlay layer.
    const QImage shot = e2e::screenshot();
    // The pixel positions below are derived from these two constants, so the screenshot must have
    // exactly that size.
    ASSERT_EQ(shot.size(), QSize(kOutputWidth, kOutputHeight));
    if (!qEnvironmentVariableIsEmpty("DICTRA_SCREENSHOT_DIR"))
        shot.save(QDir(qEnvironmentVariable("DICTRA_SCREENSHOT_DIR")).filePath(QStringLiteral("wayland-sway.png")));
    // With a height of 720 this is row 705. The search covers rows 655 to 704 and columns 600 to
    // 679, a band around the middle of the 1280 pixel width, and keeps the darkest grey value
    // found.
    const int bottom = kOutputHeight - 15; // the pill's bottom margin
    int darkest = 255;
    for (int y = bottom - 50; y < bottom; ++y) {
        for (int x = kOutputWidth / 2 - 40; x < kOutputWidth / 2 + 40; ++x)
            darkest = std::min(darkest, qGray(shot.pixel(x, y)));
    }
    // A sample far to the left at row 680, the same height as the middle of the band.
    const int beside = qGray(shot.pixel(60, bottom - 25));
    EXPECT_GT(beside, 150) << "the field's light background beside the pill";
    // The limit is relative to the background: if the sample beside is 240, some pixel in the band
    // has to be darker than 180.
    EXPECT_LT(darkest, beside - 60) << "no dark pill pixels at the bottom centre";
}

TEST_F(WaylandDictation, ClipboardOnlyPutsTheTextOnTheWaylandClipboard)
{
    prefs::writeText(QLatin1String(prefs::kOutputMode), QStringLiteral("clipboard"));
    test::clearDebugLog();
    dictate();
    checkUpload();
    EXPECT_TRUE(waitUntil(
        [] { return e2e::runTool(QStringLiteral("wl-paste"), {QStringLiteral("-n")}) == QString::fromLatin1(kReply); },
        10000));
    // The delivery is over once the app has told the user; a paste would follow it after the
    // pause before the keystroke. The field must stay empty well past that.
    ASSERT_TRUE(waitUntil([] { return s_app->printed("Notification: Copied to clipboard"); }, 10000))
        << "the app never said the text was copied";
    const int pastePauseMs = int(pastetimings::kPauseBeforePaste.count());
    EXPECT_TRUE(fieldStaysEmptyFor(20 * pastePauseMs))
        << "clipboard-only mode must not paste: " << s_target->text().toStdString();
    EXPECT_EQ(e2e::focusedWindow(), kTargetTitle);
    prefs::writeText(QLatin1String(prefs::kOutputMode), QStringLiteral("paste"));
}

// An edit by voice on sway: the selection of the native field is read through the app's virtual
// keyboard (Ctrl+C) and the data-control clipboard, the chat service's rewrite is pasted over it,
// and the user's clipboard (wl-copy's) is the same afterwards.
TEST_F(WaylandDictation, TheEditHotkeyReplacesTheSelectionThroughDataControl)
{
    prefs::writeFlag(prefs::keyOf(Setting::editEnabled), true);
    const QString selected = QStringLiteral("Send me the numbers by Friday.");
    const QString rewrite = QStringLiteral("Could you please send me the numbers by Friday?");
    s_service->setChatAnswer(rewrite);
    QProcess owner; // wl-copy serves the user's clipboard while it runs
    owner.start(QStringLiteral("wl-copy"),
                {QStringLiteral("--foreground"), QStringLiteral("the user's own clipboard")});
    ASSERT_TRUE(owner.waitForStarted(5000));
    ASSERT_TRUE(waitUntil(
        [] {
            return e2e::runTool(QStringLiteral("wl-paste"), {QStringLiteral("-n")}) ==
                   QLatin1String("the user's own clipboard");
        },
        5000));
    ASSERT_TRUE(s_target->setText(selected, true));
    ASSERT_TRUE(e2e::focusWindow(kTargetTitle));
    test::clearDebugLog();

    e2e::HeldKey hotkey;
    hotkey.start(QStringList{QStringLiteral("ctrl"), QStringLiteral("shift")}, QStringLiteral("space"), 3500);
    ASSERT_TRUE(waitUntil([] { return logHas(QStringLiteral("Edit command received")); }, 5000))
        << "the settings file's change did not reach the app, or the binding did not run";
    ASSERT_TRUE(e2e::playIntoMicrophone(s_speech));
    ASSERT_TRUE(hotkey.waitFinished(10000));
    EXPECT_TRUE(fieldShows(rewrite)) << "field: " << s_target->text().toStdString();
    EXPECT_EQ(e2e::focusedWindow(), kTargetTitle);
    ASSERT_EQ(s_service->uploads().size(), 1u);
    const QList<QByteArray> chats = s_service->chatRequests();
    ASSERT_FALSE(chats.isEmpty());
    EXPECT_TRUE(chats.last().contains(selected.toUtf8())) << chats.last().constData();
    // Looked at seldom: each read is a fetch of the pasted text, which holds its restore back.
    bool restored = false;
    for (int attempt = 0; attempt < 12 && !restored; ++attempt) {
        e2e::pause(700);
        restored = e2e::runTool(QStringLiteral("wl-paste"), {QStringLiteral("-n")}) ==
                   QLatin1String("the user's own clipboard");
    }
    EXPECT_TRUE(restored) << e2e::runTool(QStringLiteral("wl-paste"), {QStringLiteral("-n")}).toStdString();
    owner.terminate();
    owner.waitForFinished(3000);
    s_service->setChatAnswer({});
    prefs::writeFlag(prefs::keyOf(Setting::editEnabled), false);
}

// A chord of the user's own: the lines the settings show for it on sway, applied with swaymsg, make
// its hold a whole dictation. Control + Alt + D, and F9 alone.
TEST_F(WaylandDictation, ACustomChordBoundWithTheLinesTheSettingsShowDictates)
{
    const QString program = e2e::waylandBin(QStringLiteral("dictradesk"));
    const struct {
        const char* chord;
        QStringList modifiers; // as wtype names them
        const char* key;
    } cases[] = {{"Ctrl+Alt+D", {QStringLiteral("ctrl"), QStringLiteral("alt")}, "d"}, {"F9", {}, "F9"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chord);
        const KeyChord chord = KeyChord::fromPortableText(QString::fromLatin1(c.chord)).value();
        const Expected<QStringList, QString> lines =
            hotkey::compositorBindingLines(chord, QStringLiteral("sway"), program);
        ASSERT_TRUE(lines) << lines.error().toStdString();
        for (const QString& line : lines.value())
            e2e::swaymsg({line});
        test::clearDebugLog();
        s_service->clearUploads();
        ASSERT_TRUE(s_target->clear());
        dictate(c.modifiers, QString::fromLatin1(c.key));
        checkUpload();
        EXPECT_TRUE(fieldShows(QString::fromLatin1(kReply))) << "field: " << s_target->text().toStdString();
    }
}

// Without the protocols (forced here as a compositor lacking them would be), the user is told what
// to do, once at start, and the text still reaches the clipboard.
TEST(WaylandFallback, WithoutPasteTheUserIsToldAndTheTextStaysOnTheClipboard)
{
    ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("wayland"));
    // This test is outside the fixture, whose app has ended with its suite, so the app started
    // here is the only one and begins with default settings.
    test::clearPreferences();
    test::clearDebugLog();
    e2e::FakeTranscriptionService service("sk-wl-fallback-1a2b3c");
    KeychainSecretStore secrets;
    ASSERT_TRUE(APIKeyStore(secrets).save(QStringLiteral("sk-wl-fallback-1a2b3c")));
    // The answer differs from the spoken sentence, so finding it on the clipboard shows that it
    // came through the service.
    service.answerText("fallback text");
    QTemporaryDir scratch;
    const QString speech = scratch.filePath(QStringLiteral("speech.wav"));
    ASSERT_TRUE(e2e::synthesizeSpeech(QStringLiteral("Testing the fallback."), speech));

    AppProcess app;
    // Only the paste and pill backends are forced; the log line below shows what was picked for
    // the keys and the clipboard.
    ASSERT_TRUE(app.start(service.baseUrl(), {QStringLiteral("DICTRADESK_BACKEND_PASTE=none"),
                                              QStringLiteral("DICTRADESK_BACKEND_PILL=window")}));
    EXPECT_TRUE(logHas(
        QStringLiteral("[AppDelegate] Desktop backends: keys=binding paste=none clipboard=data-control pill=window")));
    const QStringList advice = test::debugLogLines().filter(QStringLiteral("[AppDelegate] Desktop: "));
    // An ASSERT, since the next lines index all three entries. Their order is part of the check:
    // hotkey, paste, pill.
    ASSERT_EQ(advice.size(), 3) << advice.join('\n').toStdString();
    EXPECT_TRUE(advice[0].contains(QStringLiteral("Bind your hotkey once in sway")));
    EXPECT_TRUE(advice[1].contains(QStringLiteral("no virtual keyboard")));
    EXPECT_TRUE(advice[2].contains(QStringLiteral("no overlay layer")));

    // The commands work without any binding: toggle starts, toggle stops.
    const QString program = e2e::waylandBin(QStringLiteral("dictradesk"));
    // execute() blocks until the command process has exited. The log line then shows that the
    // running app received it, and only then is the speech played.
    EXPECT_EQ(QProcess::execute(program, {QStringLiteral("toggle")}), 0);
    ASSERT_TRUE(waitUntil([] { return logHas(QStringLiteral("Command toggle received")); }, 5000));
    ASSERT_TRUE(e2e::playIntoMicrophone(speech));
    e2e::pause(600); // past the repeat window of a held shortcut
    EXPECT_EQ(QProcess::execute(program, {QStringLiteral("toggle")}), 0);
    // The 20 s cover all that follows the second toggle: ending the recording, the upload, the
    // answer and the clipboard.
    EXPECT_TRUE(waitUntil(
        [] {
            return e2e::runTool(QStringLiteral("wl-paste"), {QStringLiteral("-n")}) == QStringLiteral("fallback text");
        },
        20000));
    // Two toggles make one recording; a second upload would mean that a toggle was counted twice.
    EXPECT_EQ(service.uploads().size(), 1u);
}

} // namespace
} // namespace dictra
