// SPDX-License-Identifier: MIT
// The shipped program on the session's X server, its hotkey observed there: with its lock file
// removed, a second launch still finds it (over the socket, before claiming anything) and ends, the
// lock is taken back, and one hold of the hotkey makes exactly one upload.
#include "BuildInfo.h"
#include "DesktopDriver.h"
#include "FaultServer.h"
#include "InstanceTestSupport.h"
#include "core/APIKeyStore.h"
#include "platform/secrets/keychain/KeychainSecretStore.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace dictra {
namespace {

// Another process holds the lock on the file at path.
bool lockedByAnother(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // releases it, had it been free
    return held;
}

TEST(InstanceLock, ARemovedLockIsTakenBackAndOneHoldMakesOneUpload)
{
    KeychainSecretStore keyring;
    const QString key = QStringLiteral("sk-instance-") + QString::number(QRandomGenerator::global()->generate64(), 16);
    ASSERT_TRUE(APIKeyStore(keyring).save(key)) << "the session keyring refused the key";
    soak::FaultServer server([](int) { return soak::Fault::ok; });
    ASSERT_TRUE(server.listening());

    QTemporaryDir root;
    QProcessEnvironment environment = test::appEnvironment(root.path(), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DICTRADESK_API_BASE_URL"), server.baseUrl());
    const QString log = root.path() + QStringLiteral("/debug.log");
    const QString lock =
        environment.value(QStringLiteral("XDG_RUNTIME_DIR")) + QStringLiteral("/dictradesk/instance.lock");
    const auto logged = [&log](const char* line) { return test::readFile(log).contains(line); };

    test::LaunchedApp first(environment);
    ASSERT_TRUE(first.waitUntilAnswering()) << first.standardError().constData();
    ASSERT_TRUE(QTest::qWaitFor([&] { return logged("=== DictraDesk Started ==="); }, 20000));
    ASSERT_TRUE(logged("Hotkey manager started: true")) << test::readFile(log).constData();
    ASSERT_TRUE(lockedByAnother(lock));

    // Stalled, it cannot take its lock back: a launch then asks it, hears nothing, and ends
    // without claiming the free lock for a second instance.
    ASSERT_EQ(::kill(pid_t(first.pid()), SIGSTOP), 0);
    ASSERT_TRUE(QFile::remove(lock));
    {
        test::LaunchedApp second(environment);
        const bool ended = second.waitForEnd(10000);
        ::kill(pid_t(first.pid()), SIGCONT);
        ASSERT_TRUE(ended) << "a second instance started";
        EXPECT_NE(second.exitCode(), 0);
        EXPECT_TRUE(second.standardError().contains("did not answer"));
    }
    // Going on, it takes the lock back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return lockedByAnother(lock); }, 2000));

    // Removed while it runs, and a launch at once: the launch finds it over the socket.
    ASSERT_TRUE(QFile::remove(lock));
    {
        test::LaunchedApp second(environment);
        ASSERT_TRUE(second.waitForEnd(10000)) << "a second instance started";
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_TRUE(second.standardOutput().contains("already running"));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return lockedByAnother(lock); }, 2000));
    EXPECT_TRUE(logged("[SingleInstance] The instance lock was removed or replaced; took it again"));
    ASSERT_TRUE(first.isRunning());

    // The default hotkey, held over a short sentence on the session's X server (a hold in silence
    // would not be sent).
    const QString speech = QDir::tempPath() + QStringLiteral("/instance-speech.wav");
    ASSERT_TRUE(e2e::synthesizeSpeech(QStringLiteral("One hold, one upload."), speech));
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("ctrl+space")}),
              0);
    QTest::qWait(300);
    ASSERT_TRUE(e2e::playIntoMicrophone(speech));
    QTest::qWait(200);
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("ctrl+space")}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return logged("[HistoryStore] Added entry"); }, 20000))
        << test::readFile(log).constData();
    EXPECT_EQ(server.requestCount(), 1);

    const SecretStore::WriteResult removed =
        keyring.remove(QString::fromLatin1(build::appId), QString::fromLatin1(APIKeyStore::kAccount));
    EXPECT_TRUE(removed.ok) << removed.error.toStdString();
}

} // namespace
} // namespace dictra
