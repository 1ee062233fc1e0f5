// SPDX-License-Identifier: MIT
#include "SingleInstance.h"

#include "app/front/InstanceClient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace dictra {
namespace {

// A non-blocking file lock decides which launch runs, and a local socket then carries one-line
// commands to that winner. acquire() comes first; only its holder may call listen(), which deletes
// whatever socket file it finds. Between those two calls the socket may not exist yet, so a launch
// that lost the lock keeps trying in notifyRunningInstance(). The socket path and the words come
// from the instance client, which keeps both ends in agreement.
constexpr QByteArrayView kAnswer(instanceclient::kAnswer.data(), qsizetype(instanceclient::kAnswer.size()));

// The client's commands are this class's, in the same order.
instanceclient::Command toClient(SingleInstance::Command command)
{
    return static_cast<instanceclient::Command>(command);
}
// The casts between the two enums go by number, so a different order would deliver the wrong
// command. A new command needs a line here as well as a row in the client's word table.
static_assert(int(instanceclient::Command::activate) == int(SingleInstance::Command::activate) &&
              int(instanceclient::Command::start) == int(SingleInstance::Command::start) &&
              int(instanceclient::Command::stop) == int(SingleInstance::Command::stop) &&
              int(instanceclient::Command::toggle) == int(SingleInstance::Command::toggle));

} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance()
{
    if (m_lockFd >= 0)
        ::close(m_lockFd); // releases the lock
}

bool SingleInstance::acquire()
{
    // flock() counts per open file: opening the path again would collide with our own lock and
    // report failure.
    if (m_lockFd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(socketPath() + QStringLiteral(".lock"));
    // O_CLOEXEC keeps the descriptor out of programs we launch, which would otherwise hold the
    // lock after this process ends.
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
    return QFile::decodeName(QByteArray::fromStdString(instanceclient::socketPath()));
}

QByteArray SingleInstance::commandName(Command command)
{
    const std::string_view word = instanceclient::commandWord(toClient(command));
    return QByteArray(word.data(), qsizetype(word.size()));
}

std::optional<SingleInstance::Command> SingleInstance::commandFromName(QByteArrayView name)
{
    const std::optional<instanceclient::Command> command =
        instanceclient::commandFromWord(std::string_view(name.data(), size_t(name.size())));
    if (!command)
        return std::nullopt;
    return static_cast<Command>(*command);
}

SingleInstance::Delivery SingleInstance::sendCommand(Command command)
{
    return instanceclient::send(toClient(command));
}

bool SingleInstance::notifyRunningInstance(int waitMs)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        // An absent socket and a missing answer are both retried. With waitMs 0 there is exactly
        // one attempt.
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
                    // A line may arrive in pieces: "sta" waits here for "rt\n", but more than 64
                    // bytes without a newline end the connection.
                    if (socket->bytesAvailable() > 64)
                        socket->disconnectFromServer();
                    return;
                }
                const QByteArray line = socket->readLine(64).trimmed();
                const std::optional<Command> command = commandFromName(line);
                if (command) {
                    // The answer leaves before the signal is emitted, so slow handlers don't use
                    // up the client's waiting time. An unknown word gets no answer, which the
                    // client reports as failed.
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
