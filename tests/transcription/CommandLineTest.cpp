// SPDX-License-Identifier: MIT
// The dictradesk binary's transcribe command against the local server.
#include "BuildInfo.h"
#include "FakeTranscriptionService.h"
#include "FormParts.h"
#include "NetTools.h"
#include "RawHttpServer.h"
#include "core/APIKeyStore.h"
#include "fakes/StoredPreferences.h"
#include "fakes/TestSupport.h"
#include "platform/secrets/keychain/KeychainSecretStore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dictra {
namespace {

constexpr auto kKey = "sk-cli-test-09f8e7d6c5b4a3";

struct CliOutcome {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(QByteArray(DICTRA_CLI_PATH).isEmpty()) << "dictradesk is not built";
        test::clearPreferences();
        test::clearDebugLog();
        ASSERT_TRUE(dir.isValid());
    }

    // Runs dictradesk; the key goes only into this test's own child.
    CliOutcome run(const QStringList& args, const QString& baseUrl = QString(), const QString& serviceKind = QString())
    {
        return runProgram(QStringLiteral(DICTRA_CLI_PATH), args, baseUrl, serviceKind);
    }

    // Runs `dictradesk transcribe FILE` with FILE given as these bytes (in the test's folder),
    // through the shell: a name that is not UTF-8 has no QString that would pass it on.
    CliOutcome runTranscribeOfBytes(const QByteArray& name)
    {
        QString octal;
        for (const char c : name)
            octal += QStringLiteral("\\%1").arg(uint(uchar(c)), 3, 8, QLatin1Char('0'));
        return runProgram(QStringLiteral("/bin/sh"),
                          {QStringLiteral("-c"), QStringLiteral("exec \"$0\" transcribe \"$(printf '%1')\"").arg(octal),
                           QStringLiteral(DICTRA_CLI_PATH)},
                          QString(), QString(), dir.path());
    }

    CliOutcome runProgram(const QString& program, const QStringList& args, const QString& baseUrl,
                          const QString& serviceKind, const QString& workingDirectory = QString())
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!serviceKind.isEmpty())
            environment.insert(QStringLiteral("DICTRADESK_SERVICE_KIND"), serviceKind);
        environment.insert(QStringLiteral("OPENAI_API_KEY"), QString::fromLatin1(kKey));
        environment.insert(QStringLiteral("DICTRADESK_API_BASE_URL"), baseUrl.isEmpty() ? server.baseUrl() : baseUrl);
        QProcess process;
        process.setProcessEnvironment(environment);
        if (!workingDirectory.isEmpty())
            process.setWorkingDirectory(workingDirectory);
        process.start(program, args);
        // The server answers on this thread: keep its events flowing while the child runs.
        EXPECT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000));
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
                process.readAllStandardError()};
    }

    test::RawHttpServer server;
    QTemporaryDir dir;
};

TEST_F(CommandLineTest, TranscribePrintsTheTextOrTheError)
{
    const QString path = dir.filePath(QStringLiteral("talk.m4a"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not really aac");
    file.close();

    server.answer.body = "  from the command line \n";
    const CliOutcome ok = run({QStringLiteral("transcribe"), path});
    EXPECT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    EXPECT_EQ(ok.out, "from the command line\n");
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].header("Authorization"), QByteArray("Bearer ") + kKey);

    server.answer.status = 401;
    const CliOutcome refused = run({QStringLiteral("transcribe"), path});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.isEmpty());
    EXPECT_EQ(refused.err, "Invalid API key\n");

    const CliOutcome missing = run({QStringLiteral("transcribe"), dir.filePath(QStringLiteral("gone.m4a"))});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "Audio file not found\n");
    EXPECT_EQ(server.requests().size(), 2);

    for (const QString& line : test::debugLogLines())
        EXPECT_FALSE(line.contains(QLatin1String(kKey))) << "the key leaked into the debug log";
}

TEST_F(CommandLineTest, TranscribeOptionsReplaceTheSettingsForOneFile)
{
    const QString path = dir.filePath(QStringLiteral("talk.m4a"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("AUDIO");
    file.close();
    server.answer.body = "ok";
    using Parts = QList<QPair<QByteArray, QByteArray>>;
    const struct {
        QStringList options;
        Parts expected;
    } cases[] = {
        {{}, {{"model", "gpt-4o-transcribe"}, {"response_format", "json"}, {"language", "en"}, {"file", "AUDIO"}}},
        {{QStringLiteral("--language"), QStringLiteral("auto")},
         {{"model", "gpt-4o-transcribe"}, {"response_format", "json"}, {"file", "AUDIO"}}},
        {{QStringLiteral("--language=fr"), QStringLiteral("--prompt"), QStringLiteral("DictraDesk, Wayland"),
          QStringLiteral("--model"), QStringLiteral("whisper-1")},
         {{"model", "whisper-1"},
          {"response_format", "json"},
          {"language", "fr"},
          {"prompt", "DictraDesk, Wayland"},
          {"file", "AUDIO"}}},
    };
    for (const auto& c : cases) {
        const qsizetype before = server.requests().size();
        const CliOutcome outcome = run(QStringList{QStringLiteral("transcribe")} + c.options + QStringList{path});
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
        ASSERT_EQ(server.requests().size(), before + 1);
        EXPECT_EQ(test::formParts(server.requests().last().body), c.expected) << c.options.join(' ').toStdString();
    }

    // Bad values are usage errors, and nothing is sent.
    const qsizetype sent = server.requests().size();
    const QStringList bad[] = {
        {QStringLiteral("--language"), QStringLiteral("xx")},
        {QStringLiteral("--model"), QStringLiteral("two words")},
        {QStringLiteral("--prompt"), QString(900, QLatin1Char('w'))},
        {QStringLiteral("--colour"), QStringLiteral("red")},
        {QStringLiteral("--language")},
    };
    for (const QStringList& options : bad) {
        const CliOutcome outcome = run(QStringList{QStringLiteral("transcribe")} + options + QStringList{path});
        EXPECT_EQ(outcome.exitCode, 2) << options.join(' ').left(40).toStdString();
        EXPECT_TRUE(outcome.err.startsWith("dictradesk: ")) << outcome.err.toStdString();
    }
    const CliOutcome twoFiles = run({QStringLiteral("transcribe"), path, path});
    EXPECT_EQ(twoFiles.exitCode, 2);
    EXPECT_EQ(server.requests().size(), sent);
}

// The strict stand-in: the command builds its request by the dictation's rules and reports a
// model the service does not offer as the pill does.
TEST_F(CommandLineTest, TranscribeFollowsTheModelRulesAndNamesAWithdrawnModel)
{
    const QString path = dir.filePath(QStringLiteral("talk.m4a"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("AUDIO");
    file.close();
    e2e::FakeTranscriptionService strict(kKey);
    strict.setValidateAudio(false);
    strict.answerText("strict and fine");
    const QString base = QString::fromUtf8(strict.baseUrl());

    prefs::writeText(QString::fromLatin1(prefs::kTranscriptionModel), QStringLiteral("whisper-1"));
    prefs::writeText(QString::fromLatin1(prefs::kTranscriptionLanguage), QStringLiteral("de,en"));
    const CliOutcome moved = run({QStringLiteral("transcribe"), path}, base, QStringLiteral("openai"));
    EXPECT_EQ(moved.exitCode, 0) << moved.err.toStdString();
    EXPECT_EQ(moved.out, "strict and fine\n");
    EXPECT_TRUE(moved.err.contains("whisper-1")) << moved.err.toStdString();
    ASSERT_EQ(strict.uploads().size(), 1u);
    EXPECT_EQ(strict.uploads()[0].model, QStringLiteral("gpt-transcribe"));
    EXPECT_EQ(prefs::readText(QString::fromLatin1(prefs::kTranscriptionModel)), QStringLiteral("gpt-transcribe"));

    strict.setWithdrawnModels({QStringLiteral("gpt-transcribe")});
    const CliOutcome gone = run({QStringLiteral("transcribe"), path}, base, QStringLiteral("openai"));
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_TRUE(gone.out.isEmpty());
    EXPECT_EQ(gone.err, "The service does not offer the model gpt-transcribe to this key (it may have been retired, or "
                        "your project has no access to it). Choose another model in Settings.\n");
    EXPECT_TRUE(QFile::exists(path)) << "the audio is the user's and stays";

    // A compatible server keeps getting the stored name and no list fields.
    const CliOutcome compatible =
        run({QStringLiteral("transcribe"), QStringLiteral("--model"), QStringLiteral("whisper-1"), path}, base);
    EXPECT_EQ(compatible.exitCode, 0) << compatible.err.toStdString();
    EXPECT_EQ(strict.uploads().back().model, QStringLiteral("whisper-1"));
}

// With a key in the keyring of the test session, that key is sent, not the environment's.
TEST_F(CommandLineTest, StoredKeyComesBeforeTheEnvironment)
{
    const QString path = dir.filePath(QStringLiteral("talk.wav"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF");
    file.close();

    KeychainSecretStore secrets;
    APIKeyStore keys(secrets);
    ASSERT_TRUE(keys.save(QStringLiteral("sk-stored-7a6b5c4d3e2f1a0b")));
    server.answer.body = "stored";
    const CliOutcome ok = run({QStringLiteral("transcribe"), path});
    // Gone again for the tests that follow (an empty item would still hide a legacy key from them).
    ASSERT_TRUE(secrets.remove(QString::fromLatin1(build::appId), QString::fromLatin1(APIKeyStore::kAccount)).ok);

    EXPECT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    EXPECT_EQ(ok.out, "stored\n");
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer sk-stored-7a6b5c4d3e2f1a0b");
    for (const QString& line : test::debugLogLines())
        EXPECT_FALSE(line.contains(QLatin1String("sk-stored-7a6b5c4d3e2f1a0b")));
}

TEST_F(CommandLineTest, HelpVersionAndWrongUsage)
{
    const CliOutcome help = run({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: dictradesk")) << help.out.toStdString();

    const CliOutcome version = run({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith("dictradesk ")) << version.out.toStdString();

    for (const QStringList& args :
         {QStringList{QStringLiteral("transcribe")}, QStringList{QStringLiteral("frobnicate")},
          QStringList{QStringLiteral("transcribe"), QStringLiteral("a"), QStringLiteral("b")}}) {
        const CliOutcome wrong = run(args);
        EXPECT_EQ(wrong.exitCode, 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(wrong.err.startsWith("dictradesk: ")) << wrong.err.toStdString();
    }
    EXPECT_EQ(server.connectionCount(), 0);
}

// Inputs that are not a regular file of an acceptable size: refused at once, nothing sent, and a
// FIFO without a writer does not hang the command.
// File names are bytes: one that is not valid UTF-8 is found and sent (its name shown as well as
// it can be), and a link the user names is followed to its file.
TEST_F(CommandLineTest, AFileNameThatIsNotUtf8IsFoundByItsBytesAndALinkIsFollowed)
{
    const QByteArray latin1Name("caf\xe9 \xff.m4a");
    const QByteArray native = QFile::encodeName(dir.path()) + '/' + latin1Name;
    {
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "not really aac", 14), 14);
        ::close(fd);
    }
    ASSERT_EQ(::symlink(native.constData(), QFile::encodeName(dir.filePath(QStringLiteral("link.m4a"))).constData()),
              0);
    server.answer.body = "bytes, not text";

    for (const QByteArray& name : {latin1Name, QByteArray("link.m4a")}) {
        const CliOutcome outcome = runTranscribeOfBytes(name);
        EXPECT_EQ(outcome.exitCode, 0) << name.toHex().constData() << ": " << outcome.err.toStdString();
        EXPECT_EQ(outcome.out, "bytes, not text\n");
    }
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(server.requests()[0].body.contains("not really aac"));
    EXPECT_TRUE(server.requests()[0].body.contains("filename=\"caf\xef\xbf\xbd \xef\xbf\xbd.m4a\""))
        << "the name is shown with replacement characters";

    const CliOutcome missing = runTranscribeOfBytes("caf\xe9 gone.m4a");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "Audio file not found\n");
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(CommandLineTest, OddInputsAreRefusedBeforeUpload)
{
    const QString fifo = dir.filePath(QStringLiteral("pipe.m4a"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString big = dir.filePath(QStringLiteral("big.m4a"));
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(30 * 1000 * 1000));
    }
    const QString empty = dir.filePath(QStringLiteral("empty.m4a"));
    {
        QFile file(empty);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const struct {
        QString path;
        QByteArray err;
    } cases[] = {
        {fifo, "Could not read the audio file pipe.m4a: not a regular file\n"},
        {QStringLiteral("/dev/zero"), "Could not read the audio file zero: not a regular file\n"},
        // Too large to send as it is: decoded to be sent in segments, and refused for what it holds.
        {big, "The file \"big.m4a\" holds no audio that can be read (not an audio or video file, or damaged)\n"},
        {empty, "The audio file empty.m4a is empty\n"},
    };
    for (const auto& c : cases) {
        QElapsedTimer clock;
        clock.start();
        const CliOutcome outcome = run({QStringLiteral("transcribe"), c.path});
        EXPECT_EQ(outcome.exitCode, 1) << c.path.toStdString();
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_TRUE(outcome.out.isEmpty());
        EXPECT_LT(clock.elapsed(), 10000) << c.path.toStdString();
    }
    EXPECT_EQ(server.connectionCount(), 0);
}

// An answer that never ends: the command stops at the cap, with its memory bounded.
TEST_F(CommandLineTest, EndlessAnswerKeepsMemoryBounded)
{
    const QString path = dir.filePath(QStringLiteral("talk.m4a"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not really aac");
    file.close();

    for (const int status : {200, 500}) {
        test::EndlessServer endless(status, "text/plain", QByteArray("endless ").repeated(8192));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("OPENAI_API_KEY"), QString::fromLatin1(kKey));
        environment.insert(QStringLiteral("DICTRADESK_API_BASE_URL"), endless.baseUrl());
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(DICTRA_CLI_PATH), {QStringLiteral("transcribe"), path});
        ASSERT_TRUE(process.waitForStarted());
        // The child's peak resident memory (VmHWM), read while it runs.
        const QString status_path = QStringLiteral("/proc/%1/status").arg(process.processId());
        qint64 peakKb = 0;
        QElapsedTimer clock;
        clock.start();
        while (process.state() != QProcess::NotRunning && clock.elapsed() < 30000) {
            QFile procStatus(status_path);
            if (procStatus.open(QIODevice::ReadOnly)) {
                for (const QByteArray& line : procStatus.readAll().split('\n'))
                    if (line.startsWith("VmHWM:"))
                        peakKb = std::max(peakKb, line.mid(6).trimmed().split(' ').first().toLongLong());
            }
            process.waitForFinished(5);
        }
        ASSERT_EQ(process.state(), QProcess::NotRunning);
        const QByteArray err = process.readAllStandardError();
        EXPECT_EQ(process.exitCode(), 1);
        if (status == 200) {
            EXPECT_EQ(err, "The answer of the server is larger than 4 MiB\n");
        } else {
            EXPECT_TRUE(err.startsWith("Server error (500): endless endless")) << err.toStdString();
        }
        EXPECT_LT(err.size(), 300);
        std::printf("figure cli_endless_answer_%d_peak_rss_mb %.1f MB\n", status, double(peakKb) / 1024.0);
        EXPECT_LT(peakKb, 100 * 1024) << "kB";
        EXPECT_LT(endless.bytesWritten(), 64 * 1024 * 1024);
    }
}

// The service's text reaches the terminal without its control characters.
TEST_F(CommandLineTest, ControlCharactersOfTheTextAreNotPrintedRaw)
{
    const QString path = dir.filePath(QStringLiteral("talk.m4a"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not really aac");
    file.close();

    server.answer.body = "ok \x1b]0;owned\x07 \x1b[2J\r\nline two\tend\xc2\x9b";
    const CliOutcome outcome = run({QStringLiteral("transcribe"), path});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(outcome.out),
              QStringLiteral("ok \uFFFD]0;owned\uFFFD \uFFFD[2J\uFFFD\nline two\tend\uFFFD\n"));
    EXPECT_FALSE(outcome.out.contains('\x1b'));
}

} // namespace
} // namespace dictra
