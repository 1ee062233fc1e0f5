#include "SingleInstance.h"

#include "BuildInfo.h"
#include "core/UniqueFd.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace dictra {
namespace {

constexpr QByteArrayView kAnswer = "ok\n";
constexpr int kAnswerWaitMs = 1000;

struct CommandWord {
    SingleInstance::Command command;
    const char* word;
};
constexpr std::array kCommandWords = {
    CommandWord{SingleInstance::Command::activate, "activate"},
    CommandWord{SingleInstance::Command::start, "start"},
    CommandWord{SingleInstance::Command::stop, "stop"},
    CommandWord{SingleInstance::Command::toggle, "toggle"},
};

} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance()
{
    if (m_lockFd >= 0)
        ::close(m_lockFd); // releases the lock
}

bool SingleInstance::acquire()
{
    if (m_lockFd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(socketPath() + QStringLiteral(".lock"));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_lockFd = fd;
    return true;
}

QString SingleInstance::socketPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir + QStringLiteral("/") + QString::fromLatin1(build::appId) + QStringLiteral("-") +
           QString::number(::getuid()) + QStringLiteral(".sock");
}

QByteArray SingleInstance::commandName(Command command)
{
    for (const CommandWord& entry : kCommandWords) {
        if (entry.command == command)
            return QByteArray(entry.word);
    }
    return {};
}

std::optional<SingleInstance::Command> SingleInstance::commandFromName(QByteArrayView name)
{
    for (const CommandWord& entry : kCommandWords) {
        if (name == QByteArrayView(entry.word))
            return entry.command;
    }
    return std::nullopt;
}

SingleInstance::Delivery SingleInstance::sendCommand(Command command)
{
    const QByteArray path = QFile::encodeName(socketPath());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= static_cast<qsizetype>(sizeof(address.sun_path)))
        return Delivery::failed;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));

    const UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0)
        return Delivery::failed;
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return (errno == ENOENT || errno == ECONNREFUSED) ? Delivery::notRunning : Delivery::failed;

    const QByteArray line = commandName(command) + '\n';
    if (::send(socket.get(), line.constData(), static_cast<size_t>(line.size()), MSG_NOSIGNAL) != line.size())
        return Delivery::failed;
    // The instance answers once the command is in its hands.
    QByteArray answer;
    pollfd readable{socket.get(), POLLIN, 0};
    while (answer.size() < kAnswer.size() && ::poll(&readable, 1, kAnswerWaitMs) == 1) {
        char buffer[16];
        const ssize_t got = ::read(socket.get(), buffer, sizeof(buffer));
        if (got <= 0)
            break;
        answer.append(buffer, got);
    }
    return answer.startsWith(QByteArray(kAnswer.data(), kAnswer.size())) ? Delivery::delivered : Delivery::failed;
}

bool SingleInstance::notifyRunningInstance(int waitMs)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (sendCommand(Command::activate) == Delivery::delivered)
            return true;
        if (waited.elapsed() >= waitMs)
            return false;
        // Not the GUI thread's time: this runs before any window exists.
        ::usleep(20 * 1000);
    }
}

bool SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a process that died is no instance: nobody answered on it above.
    QLocalServer::removeServer(socketPath());
    if (!m_server->listen(socketPath()))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // One short line per connection; anything else is ignored.
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > 64)
                        socket->disconnectFromServer();
                    return;
                }
                const QByteArray line = socket->readLine(64).trimmed();
                const std::optional<Command> command = commandFromName(line);
                if (command) {
                    socket->write(kAnswer.data(), kAnswer.size());
                    socket->flush();
                }
                socket->disconnectFromServer();
                if (command)
                    emit commandReceived(*command);
            });
        }
    });
    return true;
}

} // namespace dictra
