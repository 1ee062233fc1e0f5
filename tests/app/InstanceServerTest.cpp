// SPDX-License-Identifier: MIT
// The instance's socket served in this process: what it does with clients that are silent, send
// too much, an unknown word or leave before the answer, and how it listens again when its socket
// file, its folder or the socket itself is taken away.
#include "InstanceTestSupport.h"
#include "app/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <future>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace dictra {
namespace {

using Command = SingleInstance::Command;

class InstanceServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        QObject::connect(&m_instance, &SingleInstance::commandReceived, &m_instance,
                         [this](Command command) { m_received << command; });
        const Expected<std::monostate, QString> listening = m_instance.listen();
        ASSERT_TRUE(listening) << listening.error().toStdString();
    }

    // The client waits on its socket: it runs beside the event loop that answers it.
    static SingleInstance::Delivery send(Command command)
    {
        std::future<SingleInstance::Delivery> delivery =
            std::async(std::launch::async, [command] { return SingleInstance::sendCommand(command); });
        EXPECT_TRUE(QTest::qWaitFor(
            [&delivery] { return delivery.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 3000));
        return delivery.get();
    }

    test::PrivateRuntime m_runtime; // before the instance: it finds its folder there
    SingleInstance m_instance;
    QList<Command> m_received;
};

TEST_F(InstanceServer, AnswersOnlyAWholeCommandOfAClientThatStillWaits)
{
    struct Case {
        const char* name;
        QByteArray sent;
        bool leaves;            // the client closes right after sending (it gave up)
        QByteArray answer;      // what the client reads
        int atLeastMs;          // the server closes the connection no earlier than this
        QList<Command> carried; // what the instance acted on
    };
    const Case cases[] = {
        {"silent", {}, false, {}, 400, {}},
        {"a word without its newline", "stop", false, {}, 400, {}},
        {"an unknown word", "launch\n", false, {}, 0, {}},
        {"too long a line", QByteArray(100, 'x'), false, {}, 0, {}},
        {"a command", "toggle\n", false, "ok\n", 0, {Command::toggle}},
        {"a command ending in CR LF", "start\r\n", false, "ok\n", 0, {Command::start}},
        {"a command whose client left", "start\n", true, {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_received.clear();
        test::RawClient client;
        ASSERT_TRUE(client.connectTo(SingleInstance::socketPath()));
        QElapsedTimer clock;
        clock.start();
        if (!c.sent.isEmpty()) {
            ASSERT_TRUE(client.send(c.sent));
        }
        if (c.leaves) {
            client.close();
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return client.closedByPeer(); }, 3000)) << "never closed";
            EXPECT_GE(clock.elapsed(), c.atLeastMs);
            EXPECT_EQ(client.received(), c.answer);
        }
        // One that waits for its answer, after it: once it is answered, the one above was handled.
        EXPECT_EQ(send(Command::stop), SingleInstance::Delivery::delivered);
        QList<Command> expected = c.carried;
        expected << Command::stop;
        EXPECT_EQ(m_received, expected);
    }
}

TEST_F(InstanceServer, ManySilentClientsNeverKeepACommandOut)
{
    std::vector<std::unique_ptr<test::RawClient>> silent;
    for (int i = 0; i < 300; ++i) {
        silent.push_back(std::make_unique<test::RawClient>());
        ASSERT_TRUE(silent.back()->connectTo(SingleInstance::socketPath())) << i;
    }
    EXPECT_EQ(send(Command::toggle), SingleInstance::Delivery::delivered);
    EXPECT_EQ(m_received, QList<Command>{Command::toggle});
    // All of them are let go, well within a second.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return std::all_of(silent.begin(), silent.end(), [](const auto& c) { return c->closedByPeer(); }); },
        2000));
}

// Binds a listening socket beside the path and renames it over the path, as a second program
// (or an old copy of this one) would put its own socket there.
int plantListener(const QString& path, int queue = 16)
{
    const QByteArray beside = QFile::encodeName(path + QStringLiteral(".planted"));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, beside.constData(), size_t(beside.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, queue) != 0 ||
        ::rename(beside.constData(), QFile::encodeName(path).constData()) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Shuts down this process's socket that listens at path (bound beside it and renamed): accept()
// then fails on it for good, as when the process runs out of what a listener needs.
bool shutDownListenerOf(const QString& path)
{
    const QByteArray prefix = QFile::encodeName(path);
    for (int fd = 0; fd < 4096; ++fd) {
        int listening = 0;
        socklen_t length = sizeof(listening);
        sockaddr_un address{};
        socklen_t addressLength = sizeof(address);
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &addressLength) == 0 &&
            QByteArray(address.sun_path).startsWith(prefix))
            return ::shutdown(fd, SHUT_RDWR) == 0;
    }
    return false;
}

ino_t inodeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

TEST_F(InstanceServer, ListensAgainWithinASecondWhenItsSocketIsTakenAway)
{
    enum class Damage { socketFileRemoved, folderRemoved, socketReplaced, listenerShutDown };
    const struct {
        const char* name;
        Damage damage;
    } cases[] = {
        {"the socket file removed (a temp cleaner)", Damage::socketFileRemoved},
        {"the whole folder removed", Damage::folderRemoved},
        {"another socket put in its place", Damage::socketReplaced},
        {"the listening socket failing", Damage::listenerShutDown},
    };
    const QString socket = SingleInstance::socketPath();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_received.clear();
        int planted = -1;
        QElapsedTimer clock;
        clock.start();
        switch (c.damage) {
        case Damage::socketFileRemoved:
            ASSERT_EQ(::unlink(QFile::encodeName(socket).constData()), 0);
            break;
        case Damage::folderRemoved:
            ASSERT_TRUE(QDir(QFileInfo(socket).path()).removeRecursively());
            break;
        case Damage::socketReplaced:
            planted = plantListener(socket);
            ASSERT_GE(planted, 0);
            break;
        case Damage::listenerShutDown:
            ASSERT_TRUE(shutDownListenerOf(socket));
            break;
        }
        const ino_t damaged = inodeOf(socket);
        // Once the path names a socket again that is not the planted one, it is ours.
        EXPECT_TRUE(QTest::qWaitFor([&] { return inodeOf(socket) != 0 && inodeOf(socket) != damaged; }, 1000));
        SingleInstance::Delivery delivery = SingleInstance::Delivery::notRunning;
        while (clock.elapsed() < 1000 && (delivery = send(Command::stop)) != SingleInstance::Delivery::delivered)
            QTest::qWait(10);
        EXPECT_EQ(delivery, SingleInstance::Delivery::delivered);
        EXPECT_LT(clock.elapsed(), 1000);
        EXPECT_EQ(m_received, QList<Command>{Command::stop});
        if (planted >= 0) {
            EXPECT_LT(::accept(planted, nullptr, nullptr), 0) << "a client reached the planted socket";
            ::close(planted);
        }
        struct stat folder {};
        ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(socket).path()).constData(), &folder), 0);
        EXPECT_EQ(folder.st_mode & 07777, 0700u);
    }
}

// The client's one second covers connecting too: a listener whose queue is full would hold a
// blocking connect for ever, and one that takes connections but never answers holds the reply.
TEST(InstanceClient, GivesUpWithinItsSecondOnAListenerThatNeverAccepts)
{
    test::PrivateRuntime runtime;
    const QString folder = runtime.path() + QStringLiteral("/dictradesk");
    ASSERT_TRUE(QDir().mkpath(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    const QString path = folder + QStringLiteral("/instance.sock");
    for (const bool queueFull : {true, false}) {
        SCOPED_TRACE(queueFull ? "its queue full" : "room in its queue");
        const int listener = plantListener(path, queueFull ? 0 : 16);
        ASSERT_GE(listener, 0);
        std::vector<std::unique_ptr<test::RawClient>> queued;
        while (queueFull && queued.size() < 64) {
            queued.push_back(std::make_unique<test::RawClient>());
            if (!queued.back()->connectTo(path, 0))
                break;
        }
        QElapsedTimer clock;
        clock.start();
        std::future<SingleInstance::Delivery> delivery =
            std::async(std::launch::async, [] { return SingleInstance::sendCommand(Command::stop); });
        const bool ended = delivery.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
        const qint64 elapsed = clock.elapsed();
        ::close(listener); // frees a client stuck in connect()
        EXPECT_TRUE(ended) << "the client was still waiting after 3 s";
        EXPECT_EQ(delivery.get(), SingleInstance::Delivery::noAnswer);
        EXPECT_GE(elapsed, 900);
        EXPECT_LE(elapsed, 1500);
        ::unlink(QFile::encodeName(path).constData());
    }
}

} // namespace
} // namespace dictra
