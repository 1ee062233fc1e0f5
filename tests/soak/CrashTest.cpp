// SPDX-License-Identifier: MIT
// The shipped dictradesk killed with SIGKILL while it records speech and while it transcribes it:
// started again, the application lists the dictation as unsent and stays idle, a new dictation
// works at once, and the old one can then be sent (the upload carries the speech that was played,
// the text goes to the clipboard and the history) or discarded.
#include "DesktopDriver.h"
#include "FaultServer.h"
#include "SpeechAudio.h"
#include "app/Recovery.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <functional>
#include <ostream>

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
#include <gtest/gtest.h>

namespace dictra::soak {
namespace {

// The shipped program, started with no arguments as a desktop launches it and driven through its
// own command line (dictradesk start / stop), as a compositor key binding drives it.
class ShippedApp final {
public:
    explicit ShippedApp(const QProcessEnvironment& environment) : m_environment(environment)
    {
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(QStringLiteral(DICTRA_APP_PATH), {});
    }
    ~ShippedApp()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Sends a command until the running instance takes it (it listens once it has started).
    bool command(const QString& word)
    {
        const QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
            QProcess client;
            client.setProcessEnvironment(m_environment);
            client.start(QStringLiteral(DICTRA_APP_PATH), {word});
            if (client.waitForFinished(5000) && client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0)
                return true;
            m_process.waitForFinished(50); // not yet listening: give it a moment, or notice its end
        }
        return false;
    }

    void killHard()
    {
        ASSERT_EQ(::kill(pid_t(m_process.processId()), SIGKILL), 0);
        ASSERT_TRUE(m_process.waitForFinished(5000));
        EXPECT_EQ(m_process.exitStatus(), QProcess::CrashExit);
    }

private:
    QProcessEnvironment m_environment;
    QProcess m_process;
};

// Waits, without a fixed sleep, until done() holds; false after timeoutMs.
bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

// The application in a process of its own (soak_driver), talked to through its standard streams.
class AppProcess final {
public:
    explicit AppProcess(const QProcessEnvironment& environment)
    {
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral(DICTRA_SOAK_DRIVER), {});
    }
    ~AppProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    void send(const QByteArray& command)
    {
        m_process.write(command + '\n');
        m_process.waitForBytesWritten(1000);
    }

    // The next "@" line that starts with prefix; empty after timeoutMs.
    QString waitFor(const QString& prefix, int timeoutMs = 15000)
    {
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            while (!m_lines.isEmpty()) {
                const QString line = m_lines.takeFirst();
                if (line.startsWith(prefix))
                    return line;
            }
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return {};
            m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
            m_buffer += m_process.readAllStandardOutput();
            qsizetype end;
            while ((end = m_buffer.indexOf('\n')) >= 0) {
                const QByteArray line = m_buffer.left(end);
                m_buffer.remove(0, end + 1);
                if (line.startsWith('@'))
                    m_lines << QString::fromUtf8(line.mid(1));
            }
        }
    }

    QString state() { return ask("state"); }
    QString unsent() { return ask("unsent"); }

    // The answer to a command whose answer line begins with the command's own word.
    QString ask(const QByteArray& command)
    {
        send(command);
        return waitFor(QString::fromUtf8(command) + QLatin1Char(' '));
    }

    void killHard()
    {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(5000);
    }

    void quit()
    {
        send("quit");
        m_process.waitForFinished(10000);
    }

private:
    QProcess m_process;
    QByteArray m_buffer;
    QStringList m_lines;
};

enum class KillWhile { recording, transcribing };
enum class Answer { send, discard };

class CrashRecovery : public ::testing::TestWithParam<std::tuple<KillWhile, Answer>> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid() && m_config.isValid() && m_server.listening());
        // A stored key for the application: the legacy preference of its own settings file,
        // read when the keyring has no item.
        QDir().mkpath(m_config.path() + QStringLiteral("/DictraDesk"));
        QFile settings(m_config.path() + QStringLiteral("/DictraDesk/DictraDesk.conf"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[General]\ndictradesk_api_key=" + QByteArray("sk-crash-recovery-key-01").toBase64() + "\n");
        settings.close();

        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), m_data.path());
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        m_env.insert(QStringLiteral("DICTRADESK_DEBUG_LOG"), m_data.path() + QStringLiteral("/debug.log"));
        m_env.insert(QStringLiteral("DICTRADESK_API_BASE_URL"), m_server.baseUrl());
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The instance socket of this case's program, apart from any other instance of the session.
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        ASSERT_TRUE(QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    static void SetUpTestSuite()
    {
        s_scratch = new QTemporaryDir;
        s_speech = s_scratch->filePath(QStringLiteral("speech.wav"));
        ASSERT_TRUE(e2e::synthesizeSpeech(QStringLiteral("Meet me at the station at nine."), s_speech));
        s_played = new e2e::DecodedAudio(e2e::decodeAudioFile(s_speech));
        ASSERT_TRUE(s_played->problem.isEmpty()) << qPrintable(s_played->problem);
    }
    static void TearDownTestSuite()
    {
        delete s_played;
        delete s_scratch;
        s_played = nullptr;
        s_scratch = nullptr;
    }

    // The audio of an upload holds the sentence played while the killed program recorded.
    static void expectTheSpeech(const QByteArray& body)
    {
        const QByteArray file = e2e::multipartFile(body);
        ASSERT_FALSE(file.isEmpty()) << "no file part in the upload";
        const e2e::SpeechMatch match = e2e::matchSpeech(*s_played, e2e::decodeAudio(file));
        EXPECT_TRUE(match.carriesSpeech()) << qPrintable(match.describe());
    }

    QString recordings() const { return m_data.path() + QStringLiteral("/DictraDesk/recordings"); }
    QStringList files() const { return QDir(recordings()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    QString debugLog() const
    {
        QFile log(m_data.path() + QStringLiteral("/debug.log"));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    QTemporaryDir m_data{QDir::tempPath() + QStringLiteral("/crash-data-XXXXXX")};
    QTemporaryDir m_config{QDir::tempPath() + QStringLiteral("/crash-config-XXXXXX")};
    QTemporaryDir m_runtime{QDir::tempPath() + QStringLiteral("/crash-runtime-XXXXXX")};
    static inline QTemporaryDir* s_scratch = nullptr;
    static inline QString s_speech;
    static inline e2e::DecodedAudio* s_played = nullptr;
    std::atomic<Fault> m_answer{Fault::ok};
    FaultServer m_server{[this](int) { return m_answer.load(); }};
    QProcessEnvironment m_env;
};

TEST_P(CrashRecovery, killedDictationIsListedAsUnsentAndNeverBlocksANewOne)
{
    const auto [killWhile, answer] = GetParam();
    QString wav;
    {
        ShippedApp app(m_env);
        ASSERT_TRUE(waitFor([&] { return debugLog().contains(QStringLiteral("Microphone permission: true")); }, 15000))
            << qPrintable(debugLog());
        ASSERT_TRUE(app.command(QStringLiteral("start"))) << qPrintable(debugLog());
        ASSERT_TRUE(waitFor([&] { return !QDir(recordings()).entryList({QStringLiteral("*.wav")}).isEmpty(); }, 5000))
            << qPrintable(debugLog());
        wav = recordings() + QLatin1Char('/') + QDir(recordings()).entryList({QStringLiteral("*.wav")}).first();
        ASSERT_TRUE(e2e::playIntoMicrophone(s_speech));
        // The file holds the whole sentence and a little after it (16 kHz, 16-bit mono).
        const qint64 wanted = qint64((s_played->seconds() + 0.3) * 32000);
        ASSERT_TRUE(waitFor([&] { return Recovery::wavAudioBytes(wav) >= wanted; }, 10000))
            << Recovery::wavAudioBytes(wav) << " of " << wanted << " bytes";
        if (killWhile == KillWhile::transcribing) {
            m_answer = Fault::hold;
            ASSERT_TRUE(app.command(QStringLiteral("stop")));
            // Killed while the server holds the whole upload without answering.
            ASSERT_TRUE(waitFor([&] { return !m_server.lastBody().isEmpty(); }, 10000)) << qPrintable(debugLog());
            expectTheSpeech(m_server.lastBody());
        }
        app.killHard();
    }
    const QString name = QFileInfo(wav).completeBaseName();
    if (killWhile == KillWhile::recording)
        EXPECT_EQ(files(), QStringList({name + QStringLiteral(".m4a.part"), name + QStringLiteral(".wav")}));
    else
        EXPECT_EQ(files(), QStringList({name + QStringLiteral(".m4a")}));

    m_answer = Fault::ok;
    AppProcess app(m_env);
    ASSERT_FALSE(app.waitFor(QStringLiteral("ready")).isEmpty());
    // Listed as unsent; nothing holds the state.
    EXPECT_EQ(app.unsent(), QStringLiteral("unsent 1 ") + wav);
    EXPECT_EQ(app.state(), QStringLiteral("state idle -"));
    EXPECT_FALSE(files().contains(name + QStringLiteral(".m4a.part")));
    EXPECT_TRUE(
        debugLog().contains(QStringLiteral("[Recovery] Listed an unsent dictation: ") + name + QStringLiteral(".wav")));

    // A new dictation starts at once and is transcribed; the old one stays listed.
    const int requestsBefore = m_server.requestCount();
    app.send("start");
    ASSERT_FALSE(app.waitFor(QStringLiteral("state recording ")).isEmpty()) << qPrintable(debugLog());
    // The state names no file while recording: the new recording is the other WAV in the folder.
    QString newWav;
    ASSERT_TRUE(waitFor(
        [&] {
            for (const QString& file : files()) {
                const QString path = QDir(recordings()).filePath(file);
                if (file.endsWith(QLatin1String(".wav")) && path != wav)
                    newWav = path;
            }
            return !newWav.isEmpty();
        },
        5000))
        << files().join(' ').toStdString();
    ASSERT_TRUE(e2e::playIntoMicrophone(s_speech));
    const qint64 wanted = qint64((s_played->seconds() + 0.3) * 32000);
    ASSERT_TRUE(waitFor([&] { return Recovery::wavAudioBytes(newWav) >= wanted; }, 10000))
        << Recovery::wavAudioBytes(newWav) << " of " << wanted << " bytes";
    app.send("stop");
    ASSERT_FALSE(app.waitFor(QStringLiteral("settled"), 20000).isEmpty()) << qPrintable(debugLog());
    EXPECT_TRUE(app.state().startsWith(QStringLiteral("state idle ")));
    EXPECT_EQ(m_server.requestCount(), requestsBefore + 1);
    EXPECT_EQ(m_server.lastFileName(), QFileInfo(newWav).completeBaseName() + QStringLiteral(".m4a"));
    expectTheSpeech(m_server.lastBody());
    EXPECT_EQ(app.unsent(), QStringLiteral("unsent 1 ") + wav);

    const int requestsBeforeAnswer = m_server.requestCount();
    if (answer == Answer::send) {
        app.send("send-unsent");
        ASSERT_FALSE(app.waitFor(QStringLiteral("settled"), 20000).isEmpty()) << qPrintable(debugLog());
        EXPECT_EQ(app.unsent(), QStringLiteral("unsent 0"));
        EXPECT_EQ(m_server.requestCount(), requestsBeforeAnswer + 1);
        EXPECT_EQ(m_server.lastFileName(), name + QStringLiteral(".m4a"));
        EXPECT_EQ(m_server.lastAuthorization(), QByteArray("Bearer sk-crash-recovery-key-01"));
        expectTheSpeech(m_server.lastBody());
        // On the clipboard and in the history; never pasted, the focus being on our own window.
        const QString text = QStringLiteral("dictation %1 arrived").arg(requestsBeforeAnswer);
        EXPECT_EQ(app.ask("clipboard"), QStringLiteral("clipboard ") + text);
        EXPECT_EQ(app.ask("history"), QStringLiteral("history ") + text);
        EXPECT_TRUE(debugLog().contains(QStringLiteral("[DictationController] Unsent dictation transcribed: ") + name +
                                        QStringLiteral(".wav")));
        // The live path, the only one that pastes, ran for the new dictation alone.
        EXPECT_EQ(debugLog().count(QStringLiteral("Transcription SUCCESS")), 1) << qPrintable(debugLog());
    } else {
        app.send("discard-unsent");
        ASSERT_FALSE(app.waitFor(QStringLiteral("unsent 0")).isEmpty());
        EXPECT_EQ(m_server.requestCount(), requestsBeforeAnswer);
    }
    EXPECT_TRUE(app.state().startsWith(QStringLiteral("state idle ")));
    EXPECT_EQ(files(), QStringList());
    app.quit();

    // Nothing is listed again at the next start.
    AppProcess again(m_env);
    ASSERT_FALSE(again.waitFor(QStringLiteral("ready")).isEmpty());
    EXPECT_EQ(again.unsent(), QStringLiteral("unsent 0"));
    EXPECT_EQ(again.state(), QStringLiteral("state idle -"));
    again.quit();
}

INSTANTIATE_TEST_SUITE_P(KillPoints, CrashRecovery,
                         ::testing::Combine(::testing::Values(KillWhile::recording, KillWhile::transcribing),
                                            ::testing::Values(Answer::send, Answer::discard)),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param) == KillWhile::recording ? "recording"
                                                                                                 : "transcribing") +
                                    (std::get<1>(param.param) == Answer::send ? "_send" : "_discard");
                         });

} // namespace
} // namespace dictra::soak
