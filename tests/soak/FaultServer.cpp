// SPDX-License-Identifier: MIT
#include "FaultServer.h"

#include <QList>
#include <QRegularExpression>
#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace dictra::soak {
namespace {

// Budget for reading one whole request, counted from the start of serve(). Arriving bytes do not
// extend it, and the waits that come after the upload (lateAnswer, trickle, hold) are not measured
// against it.
constexpr auto kIdleLimit = std::chrono::seconds(10);

const QByteArray kServerErrorBody =
    R"({"error":{"message":"The server had an error while processing your request.","type":"server_error"}})";

// Loops because send() may accept just part of the bytes. MSG_NOSIGNAL makes a client that has
// already hung up show as a failed send; without it SIGPIPE would end the whole test process. Zero
// bytes to send counts as success.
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

// The body comes last and is counted in bytes, which the trickle case relies on: it finds the
// start of the body by subtracting the body's size from the whole.
QByteArray response(int status, const char* reason, const QByteArray& contentType, const QByteArray& body)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// A socket listening on 127.0.0.1:port (0: any free port); -1 when the port cannot be had.
int listenOn(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Lets setRefusing(false) bind the old port again while connections from before the refusal
    // still linger in TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Returns the first header whose name matches, ignoring case. Splitting at '\n' leaves a '\r' that
// trimmed() drops, so "Content-Length: 42\r" gives "42". Colons inside the value are kept. A
// missing header gives an empty array, which serve() reads as a content length of 0.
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

// The returned strings are literals, so callers may keep the pointer. There is no default label,
// which lets the compiler warn about an enumerator without a name; "?" is left for values outside
// the enum.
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
    case Fault::refused:
        return "refused";
    case Fault::hold:
        return "hold";
    }
    return "?";
}

// Binds to port 0 and asks getsockname() which port the system picked. When either step fails,
// m_port stays 0 and no thread starts, which is what listening() reports. The thread starts last
// because acceptLoop() uses the port and the descriptor at once.
FaultServer::FaultServer(Chooser choose, FaultTimings timings) : m_choose(std::move(choose)), m_timings(timings)
{
    const int fd = listenOn(0);
    if (fd < 0)
        return;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return;
    }
    m_port = ntohs(address.sin_port);
    m_listenFd = fd;
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

// The order matters: once the accept thread is joined nothing can add to m_connections, so the
// loop sees each connection. The joins end soon because the waits in serve() watch m_stop.
// Destroying a thread that is still joinable would terminate the process.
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
    // Matches just when filename follows name="file" directly, as in name="file";
    // filename="a.m4a", which gives a.m4a. Without a match the result is empty. lastBody() takes
    // the lock itself, so m_mutex must not be held here.
    static const QRegularExpression name(QStringLiteral("name=\"file\"; filename=\"([^\"]*)\""));
    return name.match(QString::fromUtf8(lastBody())).captured(1);
}

// serve() draws its idle limit once as it starts, so connections already being served keep what
// they drew. A chance of 0 turns the closing off. The seed fixes the sequence of draws, while
// thread timing decides which connection gets which draw.
void FaultServer::setIdleCloses(double chance, std::chrono::milliseconds maxIdle, quint32 seed)
{
    std::lock_guard lock(m_mutex);
    m_idleCloseChance = chance;
    m_maxIdle = maxIdle;
    m_idleRng.seed(seed);
}

// Runs on the accept thread, the one that also adds entries, so m_connections needs no lock. A set
// flag means serve() has returned, so join() hardly waits.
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

bool FaultServer::setRefusing(bool refusing)
{
    // Without an accept thread nobody would answer the wait below, and it would never end.
    if (!listening())
        return false;
    std::unique_lock lock(m_listenMutex);
    m_refuseWanted = refusing;
    // A server that is gone keeps no connection either: idle ones (a client's spare, opened
    // early) are closed before this returns, so that no request slips through one.
    m_listenChanged.wait(lock, [&] { return m_refusing == refusing && (!refusing || m_idleConnections == 0); });
    // Starting to refuse cannot fail. Ending it succeeds only if applyRefusal() got the port back,
    // which shows in m_listenFd, read here under m_listenMutex.
    return refusing || m_listenFd >= 0;
}

// Called on each round of acceptLoop(), so a request from setRefusing() is picked up after at most
// one poll timeout or one accepted connection. Closing the listener here, on the thread that polls
// it, keeps the descriptor from vanishing in the middle of a poll.
void FaultServer::applyRefusal()
{
    std::lock_guard lock(m_listenMutex);
    m_closeIdle = m_refuseWanted;
    if (m_refuseWanted == m_refusing)
        return;
    if (m_refuseWanted) {
        // Connections already accepted go on; new ones find no listener.
        ::close(m_listenFd);
        m_listenFd = -1;
    } else {
        // The same port again, so a baseUrl() handed out earlier stays valid. On failure this is
        // -1, yet m_refusing still changes below, so the waiting setRefusing() wakes and returns
        // false.
        m_listenFd = listenOn(m_port);
    }
    m_refusing = m_refuseWanted;
    m_listenChanged.notify_all();
}

void FaultServer::acceptLoop()
{
    while (!m_stop) {
        applyRefusal();
        // While refusing, the descriptor is -1. poll() ignores negative descriptors, so the call
        // simply sleeps its 50 ms, after which m_stop and m_refuseWanted are looked at again.
        pollfd p{m_listenFd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        reapFinished();
        {
            // Counted before the thread exists. Otherwise setRefusing() could see a count of 0
            // while an accepted connection was still waiting for its thread.
            std::lock_guard lock(m_listenMutex);
            ++m_idleConnections; // until its first bytes arrive
        }
        // Shared with the thread because the Connection itself moves when the vector grows or
        // erases.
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
    std::optional<std::chrono::steady_clock::time_point> idleLimit;
    {
        std::lock_guard lock(m_mutex);
        if (m_idleCloseChance > 0 && std::bernoulli_distribution(m_idleCloseChance)(m_idleRng))
            idleLimit =
                std::chrono::steady_clock::now() +
                std::chrono::milliseconds(std::uniform_int_distribution<qint64>(0, m_maxIdle.count())(m_idleRng));
    }
    QByteArray data;
    // Counted idle from its accept until its first bytes, or its end.
    struct Idle {
        FaultServer& server;
        bool counted = true;
        void end()
        {
            // Makes end() count down once: readUntil calls it after each chunk and the destructor
            // calls it again. On the early returns of serve() the socket is closed before the
            // destructor runs, so a count of 0 also means those sockets are gone.
            if (!std::exchange(counted, false)) {
                return;
            }
            std::lock_guard lock(server.m_listenMutex);
            --server.m_idleConnections;
            server.m_listenChanged.notify_all();
        }
        ~Idle() { end(); }
    } idle{*this};
    // Reads until `want` bytes are in; false when the peer closed, the server stops or time ran out.
    const auto readUntil = [&](qsizetype want) {
        char buffer[16384];
        // `want` is a total size of data, not a number of further bytes. One recv() may bring in
        // more than was asked for.
        while (data.size() < want) {
            if (m_stop || std::chrono::steady_clock::now() > deadline)
                return false;
            if (idle.counted && (m_closeIdle || (idleLimit && std::chrono::steady_clock::now() >= *idleLimit))) {
                // Refusing, or idle too long: the connection goes before it carries a request.
                ++m_idleCloses;
                return false;
            }
            pollfd p{fd, POLLIN, 0};
            // A shorter poll while an idle limit is running, so that limits of a few milliseconds
            // are kept fairly closely.
            if (::poll(&p, 1, idle.counted && idleLimit ? 2 : 20) <= 0)
                continue;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            data.append(buffer, n);
            idle.end();
        }
        return true;
    };
    // Sleeps in 5 ms slices so the destructor need not wait out a long span. False means the
    // server is stopping and no answer should follow.
    const auto pause = [this](std::chrono::milliseconds span) {
        const auto until = std::chrono::steady_clock::now() + span;
        while (!m_stop && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return !m_stop;
    };

    qsizetype headerEnd = -1;
    // Asks for at least one more byte per round and searches the whole buffer again, because the
    // blank line may be split between two reads.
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
        // Numbering and choosing share one lock, so m_choose sees 0, 1, 2 in order, one call at a
        // time. It must not call lastBody() or the other locking members: m_mutex is not
        // recursive.
        std::lock_guard lock(m_mutex);
        index = m_requests.fetch_add(1);
        fault = m_choose ? m_choose(index) : Fault::ok;
    }

    if (fault == Fault::resetMidUpload) {
        // With a content length of 1000 this returns once 500 body bytes are in, or earlier if
        // reading fails; the connection is reset either way.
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

    // The index ties an answer to its request, so mixed-up or repeated answers can be told apart.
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
        // The length is explicit: seven bytes, of which 0xE9 lacks its continuation bytes and 0xFF
        // and 0xFE never occur in UTF-8.
        sendAll(fd, response(200, "OK", plain, QByteArray("caf\xe9 \xff\xfe", 7)));
        break;
    case Fault::empty:
        sendAll(fd, response(200, "OK", plain, {}));
        break;
    case Fault::blank:
        sendAll(fd, response(200, "OK", plain, " \t\n  \r\n "));
        break;
    case Fault::trickle: {
        // The head goes out at once and the body byte by byte. "dictation 0 arrived" has 19 bytes,
        // so at 15 ms each it takes at least 285 ms.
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
    // resetMidUpload has returned above; both labels are here so that the switch names each
    // enumerator.
    case Fault::resetMidUpload:
    case Fault::refused: // never reaches a connection
        break;
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

} // namespace dictra::soak
