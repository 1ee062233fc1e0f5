// SPDX-License-Identifier: MIT
#include "SingleInstanceServer.h"

#include "core/DebugLog.h"
#include "core/LogCategories.h"

#include <QFile>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace dictra {
namespace {

// A command is one short word and a newline; a client that sends more without one is no client.
constexpr qsizetype kMaxLine = 64;
// Connections taken from the queue in one go; the rest on the event loop's next turn, so that a
// flood of connections never holds the main thread.
constexpr int kAcceptBatch = 256;
// Out of descriptors without even the spare one: how long the listener rests (a fault state).
constexpr int kNoDescriptorPauseMs = 100;

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool listenerHungUp(int fd)
{
    pollfd state{fd, POLLIN | POLLRDHUP, 0};
    return ::poll(&state, 1, 0) == 1 && (state.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

} // namespace

SingleInstanceServer::SingleInstanceServer(QObject* parent) : QObject(parent)
{
    m_silenceTimer.setSingleShot(true);
    connect(&m_silenceTimer, &QTimer::timeout, this, &SingleInstanceServer::closeSilentClients);
}

SingleInstanceServer::~SingleInstanceServer()
{
    if (ownsPath())
        ::unlink(QFile::encodeName(m_path).constData());
    for (const Client& client : m_clients)
        ::close(client.fd);
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    if (m_spareFd >= 0)
        ::close(m_spareFd);
}

Expected<std::monostate, QString> SingleInstanceServer::listenAt(const QString& path)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray beside = target + '.' + QByteArray::number(::getpid());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(beside.size()) >= sizeof(address.sun_path))
        return unexpected(QStringLiteral("the socket path %1 is too long").arg(path));
    std::memcpy(address.sun_path, beside.constData(), size_t(beside.size()));

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return unexpected(QStringLiteral("cannot make a socket: %1").arg(errnoText()));
    ::unlink(beside.constData());
    struct stat info {};
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::chmod(beside.constData(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
        ::lstat(beside.constData(), &info) != 0 || ::rename(beside.constData(), target.constData()) != 0) {
        const QString problem = QStringLiteral("cannot listen at %1: %2").arg(path, errnoText());
        ::unlink(beside.constData());
        ::close(fd);
        return unexpected(problem);
    }

    const int previous = m_listenFd;
    m_listenFd = fd;
    m_path = path;
    m_socketDevice = info.st_dev;
    m_socketInode = info.st_ino;
    if (m_listenNotifier) {
        m_listenNotifier->setEnabled(false);
        m_listenNotifier->deleteLater(); // this may run in its own signal
        m_listenNotifier = nullptr;
    }
    if (previous >= 0) {
        // Whoever connected to the old socket before it was replaced is still answered.
        if (m_serving)
            acceptFrom(previous, SOMAXCONN);
        ::close(previous);
    }
    if (m_serving)
        watchListener();
    return std::monostate{};
}

void SingleInstanceServer::serve()
{
    if (m_serving)
        return;
    m_serving = true;
    m_spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (m_listenFd >= 0)
        watchListener();
}

bool SingleInstanceServer::ownsPath() const
{
    struct stat info {};
    return m_listenFd >= 0 && ::lstat(QFile::encodeName(m_path).constData(), &info) == 0 && S_ISSOCK(info.st_mode) &&
           info.st_dev == m_socketDevice && info.st_ino == m_socketInode;
}

void SingleInstanceServer::watchListener()
{
    m_listenNotifier = new QSocketNotifier(qintptr(m_listenFd), QSocketNotifier::Read, this);
    connect(m_listenNotifier, &QSocketNotifier::activated, this, &SingleInstanceServer::acceptClients);
    acceptClients(); // those that queued while the application started
}

void SingleInstanceServer::acceptClients()
{
    acceptFrom(m_listenFd, kAcceptBatch);
}

void SingleInstanceServer::acceptFrom(int listenFd, int atMost)
{
    for (int taken = 0; taken < atMost; ++taken) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            addClient(fd);
            continue;
        }
        switch (errno) {
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
            continue;
        case EAGAIN:
            // Woken with nothing to take: a listener that was shut down stays readable for ever.
            if (taken == 0 && listenFd == m_listenFd && listenerHungUp(listenFd)) {
                qCInfo(lcInstance).noquote()
                    << QStringLiteral("[SingleInstance] The instance socket was shut down; listening again");
                emit listenerFailed();
            }
            return;
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            if (refuseOneConnection(listenFd))
                continue;
            return;
        default:
            if (listenFd == m_listenFd) {
                qCInfo(lcInstance).noquote()
                    << QStringLiteral("[SingleInstance] The instance socket failed (%1); listening again")
                           .arg(errnoText());
                emit listenerFailed();
            }
            return;
        }
    }
}

bool SingleInstanceServer::refuseOneConnection(int listenFd)
{
    if (!m_clients.empty()) {
        closeClient(0); // the oldest one's descriptor takes the new connection
        return true;
    }
    if (m_spareFd >= 0) {
        ::close(m_spareFd);
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        m_spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        return true;
    }
    if (m_listenNotifier) {
        m_listenNotifier->setEnabled(false);
        QTimer::singleShot(kNoDescriptorPauseMs, m_listenNotifier,
                           [notifier = m_listenNotifier] { notifier->setEnabled(true); });
    }
    return false;
}

void SingleInstanceServer::addClient(int fd)
{
    if (m_clients.size() >= kMaxClients)
        closeClient(0);
    Client client;
    client.fd = fd;
    client.notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    client.silence = QDeadlineTimer(kSilenceMs);
    connect(client.notifier, &QSocketNotifier::activated, this, [this, fd] { readClient(fd); });
    m_clients.push_back(std::move(client));
    armSilenceTimer();
    readClient(fd); // the line usually came with the connection
}

void SingleInstanceServer::readClient(int fd)
{
    const auto found = std::find_if(m_clients.begin(), m_clients.end(), [fd](const Client& c) { return c.fd == fd; });
    if (found == m_clients.end())
        return;
    const size_t index = size_t(found - m_clients.begin());
    Client& client = *found;
    char buffer[kMaxLine];
    const ssize_t got = ::recv(fd, buffer, size_t(kMaxLine - client.received.size()), MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (got <= 0) {
        closeClient(index);
        return;
    }
    client.received.append(buffer, qsizetype(got));
    const qsizetype end = client.received.indexOf('\n');
    if (end < 0) {
        if (client.received.size() >= kMaxLine)
            closeClient(index);
        return;
    }
    const QByteArray word = client.received.left(end).trimmed();
    const std::optional<instanceclient::Command> command =
        instanceclient::commandFromWord(std::string_view(word.constData(), size_t(word.size())));
    // The answer says the command is in our hands. A client that gave up before it (a stalled
    // instance) has closed its end: the answer fails, and the command it reported as failed is
    // not carried out behind its back.
    const bool answered = command && ::send(fd, instanceclient::kAnswer.data(), instanceclient::kAnswer.size(),
                                            MSG_NOSIGNAL | MSG_DONTWAIT) == ssize_t(instanceclient::kAnswer.size());
    closeClient(index);
    if (answered)
        emit commandReceived(*command);
}

void SingleInstanceServer::closeClient(size_t index)
{
    Client& client = m_clients[index];
    client.notifier->setEnabled(false);
    client.notifier->deleteLater(); // this may run in its own signal
    ::close(client.fd);
    m_clients.erase(m_clients.begin() + qsizetype(index));
    armSilenceTimer();
}

void SingleInstanceServer::closeSilentClients()
{
    while (!m_clients.empty() && m_clients.front().silence.hasExpired())
        closeClient(0);
    armSilenceTimer();
}

void SingleInstanceServer::armSilenceTimer()
{
    if (m_clients.empty()) {
        m_silenceTimer.stop(); // nothing to wait for: no wake-ups
        return;
    }
    m_silenceTimer.start(int(std::max<qint64>(0, m_clients.front().silence.remainingTime())));
}

} // namespace dictra
