#include "FaultServer.h"

#include <QList>
#include <QRegularExpression>
#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dictra::soak {
namespace {

constexpr auto kIdleLimit = std::chrono::seconds(10);

const QByteArray kServerErrorBody =
    R"({"error":{"message":"The server had an error while processing your request.","type":"server_error"}})";

bool sendAll(int fd, const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

QByteArray response(int status, const char* reason, const QByteArray& contentType, const QByteArray& body)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

QByteArray headerValue(const QByteArray& head, const QByteArray& name)
{
    for (const QByteArray& line : head.split('\n')) {
        const int colon = int(line.indexOf(':'));
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

} // namespace

const char* faultName(Fault fault)
{
    switch (fault) {
    case Fault::ok:
        return "ok";
    case Fault::serverError:
        return "500";
    case Fault::unauthorized:
        return "401";
    case Fault::rateLimited:
        return "429";
    case Fault::resetMidUpload:
        return "reset";
    case Fault::lateAnswer:
        return "late";
    case Fault::notUtf8:
        return "not-utf8";
    case Fault::empty:
        return "empty";
    case Fault::blank:
        return "blank";
    case Fault::trickle:
        return "trickle";
    case Fault::hold:
        return "hold";
    }
    return "?";
}

FaultServer::FaultServer(Chooser choose, FaultTimings timings) : m_choose(std::move(choose)), m_timings(timings)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return;
    }
    m_port = ntohs(address.sin_port);
    m_listenFd = fd;
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

FaultServer::~FaultServer()
{
    m_stop = true;
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    for (Connection& c : m_connections)
        c.thread.join();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

QString FaultServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QByteArray FaultServer::lastAuthorization() const
{
    std::lock_guard lock(m_mutex);
    return m_lastAuthorization;
}

QByteArray FaultServer::lastBody() const
{
    std::lock_guard lock(m_mutex);
    return m_lastBody;
}

QString FaultServer::lastFileName() const
{
    static const QRegularExpression name(QStringLiteral("name=\"file\"; filename=\"([^\"]*)\""));
    return name.match(QString::fromUtf8(lastBody())).captured(1);
}

void FaultServer::reapFinished()
{
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = m_connections.erase(it);
        } else {
            ++it;
        }
    }
}

void FaultServer::acceptLoop()
{
    while (!m_stop) {
        pollfd p{m_listenFd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        reapFinished();
        auto done = std::make_shared<std::atomic<bool>>(false);
        m_connections.push_back({std::thread([this, fd, done] {
                                     serve(fd);
                                     done->store(true);
                                 }),
                                 done});
    }
}

void FaultServer::serve(int fd)
{
    const auto deadline = std::chrono::steady_clock::now() + kIdleLimit;
    QByteArray data;
    // Reads until `want` bytes are in; false when the peer closed, the server stops or time ran out.
    const auto readUntil = [&](qsizetype want) {
        char buffer[16384];
        while (data.size() < want) {
            if (m_stop || std::chrono::steady_clock::now() > deadline)
                return false;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            data.append(buffer, n);
        }
        return true;
    };
    const auto pause = [this](std::chrono::milliseconds span) {
        const auto until = std::chrono::steady_clock::now() + span;
        while (!m_stop && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return !m_stop;
    };

    qsizetype headerEnd = -1;
    while ((headerEnd = data.indexOf("\r\n\r\n")) < 0) {
        if (!readUntil(data.size() + 1)) {
            ::close(fd);
            return;
        }
    }
    const QByteArray head = data.left(headerEnd);
    const qsizetype bodyStart = headerEnd + 4;
    const qsizetype contentLength = headerValue(head, "content-length").toLongLong();

    Fault fault;
    int index;
    {
        std::lock_guard lock(m_mutex);
        index = m_requests.fetch_add(1);
        fault = m_choose ? m_choose(index) : Fault::ok;
    }

    if (fault == Fault::resetMidUpload) {
        readUntil(bodyStart + contentLength / 2);
        // Unread bytes plus a zero linger time: the close sends a reset, not an orderly end.
        const linger hard{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(fd);
        return;
    }
    if (!readUntil(bodyStart + contentLength)) {
        ::close(fd);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_lastAuthorization = headerValue(head, "authorization");
        m_lastBody = data.mid(bodyStart, contentLength);
    }

    const QByteArray text = "dictation " + QByteArray::number(index) + " arrived";
    const QByteArray plain = "text/plain; charset=utf-8";
    switch (fault) {
    case Fault::ok:
        sendAll(fd, response(200, "OK", plain, "  " + text + "\n"));
        break;
    case Fault::serverError:
        sendAll(fd, response(500, "Internal Server Error", "application/json", kServerErrorBody));
        break;
    case Fault::unauthorized:
        sendAll(fd, response(401, "Unauthorized", "application/json", R"({"error":{"code":"invalid_api_key"}})"));
        break;
    case Fault::rateLimited:
        sendAll(fd, response(429, "Too Many Requests", "application/json", R"({"error":{"code":"rate_limit"}})"));
        break;
    case Fault::lateAnswer:
        if (pause(m_timings.lateBy))
            sendAll(fd, response(200, "OK", plain, text));
        break;
    case Fault::notUtf8:
        sendAll(fd, response(200, "OK", plain, QByteArray("caf\xe9 \xff\xfe", 7)));
        break;
    case Fault::empty:
        sendAll(fd, response(200, "OK", plain, {}));
        break;
    case Fault::blank:
        sendAll(fd, response(200, "OK", plain, " \t\n  \r\n "));
        break;
    case Fault::trickle: {
        const QByteArray whole = response(200, "OK", plain, text);
        const qsizetype split = whole.size() - text.size();
        bool ok = sendAll(fd, whole.left(split));
        for (qsizetype i = split; ok && i < whole.size(); ++i)
            ok = pause(m_timings.trickleStep) && sendAll(fd, whole.mid(i, 1));
        break;
    }
    case Fault::hold:
        pause(std::chrono::hours(1));
        break;
    case Fault::resetMidUpload:
        break;
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

} // namespace dictra::soak
