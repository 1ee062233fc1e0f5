// The dictradesk binary's transcribe command against the local server.
#include "BuildInfo.h"
#include "RawHttpServer.h"
#include "core/APIKeyStore.h"
#include "fakes/TestSupport.h"
#include "platform/secrets/keychain/KeychainSecretStore.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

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
    CliOutcome run(const QStringList& args)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("OPENAI_API_KEY"), QString::fromLatin1(kKey));
        environment.insert(QStringLiteral("DICTRADESK_API_BASE_URL"), server.baseUrl());
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(DICTRA_CLI_PATH), args);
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
    // An empty item counts as no key again for the tests that follow.
    ASSERT_TRUE(secrets.write(QString::fromLatin1(build::appId), QString::fromLatin1(APIKeyStore::kAccount), {}).ok);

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

} // namespace
} // namespace dictra
