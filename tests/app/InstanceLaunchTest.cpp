// SPDX-License-Identifier: MIT
// The shipped program in processes of their own: its socket stays reachable through a flood of
// silent clients under the usual limit of 1,024 open files and comes back when a cleaner removes
// its file, a stalled instance never holds a `dictradesk` command past its second, and the socket
// and lock live only in a folder of this user's: one that another user made or planted things in
// is refused, with the reason.
#include "InstanceTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace dictra {
namespace {

QString socketOf(const QProcessEnvironment& environment)
{
    return environment.value(QStringLiteral("XDG_RUNTIME_DIR")) + QStringLiteral("/dictradesk/instance.sock");
}

class InstanceLaunch : public ::testing::Test {
protected:
    QTemporaryDir m_root;
    QProcessEnvironment m_environment = test::appEnvironment(m_root.path());
};

TEST_F(InstanceLaunch, ElevenHundredSilentClientsThenStopReachesTheAppThreeTimesInARow)
{
    // 1,100 descriptors here; the application keeps the usual 1,024 (LaunchedApp).
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, std::min<rlim_t>(4096, limit.rlim_max));
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    ASSERT_GE(limit.rlim_cur, 1200u) << "the hard limit of open files is too low for this test";

    test::LaunchedApp app(m_environment);
    ASSERT_TRUE(app.waitUntilAnswering()) << app.standardError().constData();
    const int filesAtRest = app.openFiles();
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<test::RawClient>> silent;
        for (int i = 0; i < 1100; ++i) {
            silent.push_back(std::make_unique<test::RawClient>());
            ASSERT_TRUE(silent.back()->connectTo(socketOf(m_environment))) << i;
        }
        const test::FrontRun stop = test::runFront(m_environment, {QStringLiteral("stop")});
        EXPECT_EQ(stop.exitCode, 0) << stop.standardError.constData();
        // A few clients at a time, whatever the flood: far from the limit.
        EXPECT_LT(app.openFiles(), filesAtRest + 40);
        EXPECT_TRUE(app.isRunning());
    }
}

// The instance notices at once (a watch on its folder); the deadline here is only the test's bound
// on a loaded machine, not the figure.
TEST_F(InstanceLaunch, ItsSocketFileRemovedByACleanerStopWorksAgain)
{
    test::LaunchedApp app(m_environment);
    ASSERT_TRUE(app.waitUntilAnswering()) << app.standardError().constData();
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(::unlink(QFile::encodeName(socketOf(m_environment)).constData()), 0);
    test::FrontRun stop;
    while (clock.elapsed() < 10000 && (stop = test::runFront(m_environment, {QStringLiteral("stop")})).exitCode != 0)
        QTest::qWait(5);
    EXPECT_EQ(stop.exitCode, 0) << stop.standardError.constData();
    EXPECT_TRUE(test::readFile(m_root.path() + QStringLiteral("/debug.log"))
                    .contains("[SingleInstance] The instance socket was removed or replaced; listening again"));
}

TEST_F(InstanceLaunch, AStalledAppLetsEachOfAHundredClientsGoWithinASecond)
{
    test::LaunchedApp app(m_environment);
    ASSERT_TRUE(app.waitUntilAnswering()) << app.standardError().constData();
    ASSERT_EQ(::kill(pid_t(app.pid()), SIGSTOP), 0);

    struct Client {
        std::unique_ptr<QProcess> process;
        QElapsedTimer clock;
        qint64 elapsedMs = -1;
    };
    std::vector<Client> clients(100);
    for (Client& client : clients) {
        client.process = std::make_unique<QProcess>();
        client.process->setProcessEnvironment(m_environment);
        QObject::connect(client.process.get(), &QProcess::finished, client.process.get(),
                         [&client] { client.elapsedMs = client.clock.elapsed(); });
        client.clock.start();
        client.process->start(QStringLiteral(DICTRA_CLI_PATH), {QStringLiteral("start")});
    }
    const bool allEnded = QTest::qWaitFor(
        [&] { return std::all_of(clients.begin(), clients.end(), [](const Client& c) { return c.elapsedMs >= 0; }); },
        10000);
    ::kill(pid_t(app.pid()), SIGCONT);
    ASSERT_TRUE(allEnded);
    for (Client& client : clients) {
        EXPECT_LE(client.elapsedMs, 1500);
        EXPECT_EQ(client.process->exitCode(), 1);
        EXPECT_TRUE(client.process->readAllStandardError().contains("DictraDesk did not answer"));
    }

    // Going on, it answers again, and does not carry out the hundred starts whose clients were
    // told that they failed (they are answered before this stop is).
    ASSERT_TRUE(app.waitUntilAnswering());
    EXPECT_FALSE(test::readFile(m_root.path() + QStringLiteral("/debug.log")).contains("Command start received"));
}

// A listening socket at path, as another user's program would leave one; -1 when it cannot be made.
int plantListener(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool makeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// Another user's files: uid and gid 65534 (nobody), as CI, which runs as root, can make them.
constexpr uid_t kOtherUser = 65534;

bool giveAway(const QString& path)
{
    return ::lchown(QFile::encodeName(path).constData(), kOtherUser, kOtherUser) == 0;
}

struct FolderCase {
    const char* name;
    bool needsRoot; // makes files of another user
    // Prepares the folders under root; returns the planted listener (or -1).
    std::function<int(const QString& root)> plant;
    bool starts;             // the application runs (with its socket in a private folder)
    const char* launchSays;  // else: its exit is non-zero and its error says this
    const char* commandSays; // `dictradesk stop`'s error says this (for an application that did not start)
};

class InstanceFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(InstanceFolder, OnlyAPrivateFolderOfOurOwnIsUsed)
{
    const FolderCase& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "needs root, to make files that belong to another user (CI runs as root)";
    QTemporaryDir root;
    QProcessEnvironment environment = test::appEnvironment(root.path());
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("TMPDIR"), root.path() + QStringLiteral("/tmp"));
    QDir().mkpath(root.path() + QStringLiteral("/tmp"));
    const int planted = c.plant(root.path());
    // The state folder came from the environment's XDG_STATE_HOME (a row may have changed it).
    if (QFileInfo::exists(root.path() + QStringLiteral("/shared")))
        environment.insert(QStringLiteral("XDG_STATE_HOME"), root.path() + QStringLiteral("/shared"));
    const QString folder = environment.value(QStringLiteral("XDG_STATE_HOME")) + QStringLiteral("/dictradesk");

    test::LaunchedApp app(environment);
    if (c.starts) {
        ASSERT_TRUE(app.waitUntilAnswering()) << app.standardError().constData();
        struct stat info {};
        ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_uid, ::geteuid());
        EXPECT_EQ(info.st_mode & 07777, 0700u);
    } else {
        ASSERT_TRUE(app.waitForEnd(10000)) << "it neither refused nor started";
        EXPECT_NE(app.exitCode(), 0);
        const QByteArray error = app.standardError();
        EXPECT_TRUE(error.contains(c.launchSays)) << error.constData();
        const test::FrontRun stop = test::runFront(environment, {QStringLiteral("stop")});
        EXPECT_EQ(stop.exitCode, 1);
        EXPECT_TRUE(stop.standardError.contains(c.commandSays)) << stop.standardError.constData();
    }
    if (planted >= 0) {
        EXPECT_LT(::accept(planted, nullptr, nullptr), 0) << "the other user's socket was reached";
        ::close(planted);
    }
}

const FolderCase kFolderCases[] = {
    {"AFolderAnotherUserMadeWithTheirLockAndSocket", true,
     [](const QString& root) {
         const QString folder = root + QStringLiteral("/state/dictradesk");
         QDir().mkpath(folder);
         ::chmod(QFile::encodeName(folder).constData(), 0700);
         makeFile(folder + QStringLiteral("/instance.lock"), {});
         const int listener = plantListener(folder + QStringLiteral("/instance.sock"));
         for (const char* name : {"/instance.lock", "/instance.sock", ""})
             giveAway(folder + QLatin1String(name));
         return listener;
     },
     false, "belongs to another user (uid 65534)", "belongs to another user (uid 65534)"},
    {"ALinkAnotherUserPlantedInPlaceOfTheFolder", true,
     [](const QString& root) {
         const QString theirs = root + QStringLiteral("/theirs");
         QDir().mkpath(theirs);
         const int listener = plantListener(theirs + QStringLiteral("/instance.sock"));
         giveAway(theirs + QStringLiteral("/instance.sock"));
         giveAway(theirs);
         QFile::link(theirs, root + QStringLiteral("/state/dictradesk"));
         giveAway(root + QStringLiteral("/state/dictradesk"));
         return listener;
     },
     false, "is a link", "is a link"},
    {"TheOldSharedPlaceTakenByAnotherUser", true,
     [](const QString& root) {
         // Where XDG_RUNTIME_DIR was once replaced: a folder in the temporary folder.
         const passwd* user = ::getpwuid(::geteuid());
         const QString old = root + QStringLiteral("/tmp/runtime-") + QString::fromLocal8Bit(user ? user->pw_name : "");
         QDir().mkpath(old);
         const int listener = plantListener(old + QStringLiteral("/org.dictradesk.DictraDesk-%1.sock").arg(::getuid()));
         makeFile(old + QStringLiteral("/org.dictradesk.DictraDesk-%1.sock.lock").arg(::getuid()), {});
         for (const QString& file : QDir(old).entryList(QDir::Files | QDir::System))
             giveAway(old + QLatin1Char('/') + file);
         giveAway(old);
         return listener;
     },
     true, "", ""},
    {"ASharedFolderAsTheStateFolder", false,
     [](const QString& root) {
         QDir().mkpath(root + QStringLiteral("/shared"));
         ::chmod(QFile::encodeName(root + QStringLiteral("/shared")).constData(), 01777);
         return -1;
     },
     false, "which other users may write to (mode 1777)", "which other users may write to (mode 1777)"},
    {"OurFolderOpenToOthers", false,
     [](const QString& root) {
         const QString folder = root + QStringLiteral("/state/dictradesk");
         QDir().mkpath(folder);
         ::chmod(QFile::encodeName(folder).constData(), 0755);
         return -1;
     },
     false, "is open to other users (mode 0755)", "is open to other users (mode 0755)"},
    {"ALinkInPlaceOfTheLock", false,
     [](const QString& root) {
         const QString folder = root + QStringLiteral("/state/dictradesk");
         QDir().mkpath(folder);
         ::chmod(QFile::encodeName(folder).constData(), 0700);
         makeFile(root + QStringLiteral("/target"), "untouched");
         QFile::link(root + QStringLiteral("/target"), folder + QStringLiteral("/instance.lock"));
         return -1;
     },
     false, "is a link, not a file of DictraDesk's own", "DictraDesk is not running"},
};

INSTANTIATE_TEST_SUITE_P(Folders, InstanceFolder, ::testing::ValuesIn(kFolderCases),
                         [](const ::testing::TestParamInfo<FolderCase>& row) { return row.param.name; });

} // namespace
} // namespace dictra
