// SPDX-License-Identifier: MIT
#include "NetTools.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <arpa/inet.h>
#include <condition_variable>
#include <deque>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dictra::test {
namespace {

using Clock = std::chrono::steady_clock;

// Provides the network helpers: a delaying TCP relay, an HTTP server that streams without end, and
// a short-lived certificate with a way to trust it. In the relay, the accept thread joins a client
// socket and a new upstream socket into a Link and starts two pumps on it, one per direction. A
// pump queues what its reader thread receives and sends it when due. m_stop and the Link's closed
// flag end the readers, which look at them at least every 20 ms or so while idle. A Link's
// descriptors are closed after its pumps have been joined, so no pump can touch a reused number.
int connectLoopback(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Turns off Nagle's algorithm, which could hold small chunks back and add delay beyond the relay's
// own.
void noDelay(int fd)
{
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

} // namespace

// One relayed connection: the two sockets and the chunks in flight in each direction.
struct DelayRelay::Link {
    int client = -1;
    int server = -1;
    std::chrono::steady_clock::time_point accepted = std::chrono::steady_clock::now();
    std::atomic<bool> closed{false};

    // Shuts the sockets down but leaves the descriptors open, because the pumps may still be using
    // them. Either pump or dropConnections may get here first; the exchange lets just one of them
    // through.
    void close()
    {
        if (closed.exchange(true))
            return;
        ::shutdown(client, SHUT_RDWR);
        ::shutdown(server, SHUT_RDWR);
    }
};

DelayRelay::DelayRelay(quint16 upstreamPort, std::chrono::milliseconds oneWay, int blackholeFirst)
    : m_upstreamPort(upstreamPort), m_oneWay(oneWay), m_blackholeFirst(blackholeFirst)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // sin_port stays 0, so bind picks a free port, which getsockname reads back below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        // After a failure m_listenFd is still -1, port() returns 0 and there is no thread to join.
        return;
    }
    m_port = ntohs(address.sin_port);
    m_listenFd = fd;
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

DelayRelay::~DelayRelay()
{
    // The order matters: once the accept thread has ended no new links or pumps can appear, and
    // dropping the connections then wakes pumps blocked in send, so the joins below can return.
    m_stop = true;
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    dropConnections();
    // No lock is needed here, as acceptLoop was the one place that added to m_threads.
    for (std::thread& t : m_threads)
        t.join();
    std::lock_guard lock(m_mutex);
    for (const auto& link : m_links) {
        ::close(link->client);
        ::close(link->server);
    }
    for (int fd : m_blackholed)
        ::close(fd);
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

void DelayRelay::dropConnections()
{
    std::lock_guard lock(m_mutex);
    for (const auto& link : m_links)
        link->close();
}

void DelayRelay::acceptLoop()
{
    while (!m_stop) {
        pollfd p{m_listenFd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const int client = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // Counted before its fate is known, so connectionCount() includes blackholed connections
        // and those whose upstream connect fails. With blackholeFirst 2, indexes 0 and 1 are held
        // and index 2 is the first to be relayed.
        const int index = m_connections.fetch_add(1);
        std::lock_guard lock(m_mutex);
        if (index < m_blackholeFirst) {
            m_blackholed.push_back(client);
            continue;
        }
        const int server = connectLoopback(m_upstreamPort);
        if (server < 0) {
            ::close(client);
            continue;
        }
        noDelay(client);
        noDelay(server);
        auto link = std::make_shared<Link>();
        link->client = client;
        link->server = server;
        m_links.push_back(link);
        // The lambdas hold the Link by shared pointer, so it lives as long as either pump runs.
        m_threads.emplace_back([this, link] { pump(link, link->client, link->server, true); });
        m_threads.emplace_back([this, link] { pump(link, link->server, link->client, false); });
    }
}

// Reads from `from` and writes each chunk to `to` once its delay has passed. A reader thread
// and this thread share a queue, so reading never waits for the delayed writes.
void DelayRelay::pump(std::shared_ptr<Link> link, int from, int to, bool clientToServer)
{
    struct Chunk {
        Clock::time_point due;
        QByteArray bytes; // empty: the sender finished
    };
    // The reader uses these locals by reference, so pump must join it before returning.
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Chunk> queue;
    bool first = true;

    std::thread reader([&] {
        char buffer[65536];
        for (;;) {
            pollfd p{from, POLLIN, 0};
            const int polled = ::poll(&p, 1, 20);
            if (m_stop || link->closed) {
                break;
            }
            if (polled <= 0)
                continue;
            const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
            // With oneWay 50 ms, client bytes read 1 ms after the accept would be due at 51 ms and
            // are moved to 150 ms. Read at 200 ms, they keep their 250 ms.
            auto due = Clock::now() + m_oneWay;
            // The handshake's round trip, which began when the client connected: a connection
            // opened ahead of its first request has it behind it.
            if (clientToServer && first)
                due = std::max(due, link->accepted + 3 * m_oneWay);
            first = false;
            std::lock_guard lock(mutex);
            // End of stream and a receive error both queue an empty chunk, which passes through
            // the same delay as data and is the reader's last.
            queue.push_back({due, n > 0 ? QByteArray(buffer, n) : QByteArray()});
            ready.notify_one();
            if (n <= 0)
                return;
        }
        // Reached on stop or close: without this marker the writer could wait on an empty queue
        // forever.
        std::lock_guard lock(mutex);
        queue.push_back({Clock::now(), QByteArray()});
        ready.notify_one();
    });

    for (;;) {
        Chunk chunk;
        {
            std::unique_lock lock(mutex);
            ready.wait(lock, [&] { return !queue.empty(); });
            chunk = std::move(queue.front());
            queue.pop_front();
        }
        // Sleeps without the lock, so the reader can keep queueing. A chunk with an earlier due
        // time than the one before it still goes out after it, since the queue is first in, first
        // out.
        std::this_thread::sleep_until(chunk.due);
        // Passes the end on as a half-close, so the opposite direction can still deliver, for
        // example, a response after the request has ended.
        if (chunk.bytes.isEmpty()) {
            ::shutdown(to, SHUT_WR);
            break;
        }
        qsizetype sent = 0;
        while (sent < chunk.bytes.size()) {
            // send may take part of the chunk, so the loop goes on from the offset. MSG_NOSIGNAL
            // turns a closed peer into an error instead of a SIGPIPE that would end the process.
            const ssize_t n =
                ::send(to, chunk.bytes.constData() + sent, size_t(chunk.bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
        if (sent < chunk.bytes.size()) {
            // Closing the Link stops this pump's reader too; otherwise the join below could wait
            // on a sender that is still active.
            link->close();
            break;
        }
    }
    reader.join();
}

struct EndlessServer::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::atomic<bool> stop{false};
};

EndlessServer::EndlessServer(int status, QByteArray contentType, QByteArray piece) : d(std::make_unique<Impl>())
{
    // This is the one route registered. The provider is called again after each piece and the
    // response goes on until it returns false, on stop or a failed write.
    d->server.Post("/v1/audio/transcriptions", [this, status, contentType, piece](const httplib::Request&,
                                                                                  httplib::Response& res) {
        res.status = status;
        res.set_chunked_content_provider(contentType.toStdString(), [this, piece](size_t, httplib::DataSink& sink) {
            if (d->stop)
                return false;
            if (!sink.write(piece.constData(), size_t(piece.size())))
                return false;
            // Counts the payload handed to the sink, without the chunk framing.
            m_written += piece.size();
            return true;
        });
    });
    d->server.set_keep_alive_max_count(1);
    // Binding before the thread starts means the port is known when the constructor returns, so
    // baseUrl() can be used at once.
    d->port = d->server.bind_to_any_port("127.0.0.1");
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
}

EndlessServer::~EndlessServer()
{
    // Set first: stopping the server waits for running handlers, and a provider that never
    // returned false would keep one busy.
    d->stop = true;
    d->server.stop();
    d->thread.join();
}

QString EndlessServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(d->port);
}

TestCertificate makeTestCertificate(const QString& dir)
{
    TestCertificate certificate{dir + QStringLiteral("/cert.pem"), dir + QStringLiteral("/key.pem")};
    QProcess openssl;
    // The key is written without a passphrase (-nodes), so a server can load it unattended. Both
    // the name and the address are listed as alternative names, so clients may connect by either.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1"), QStringLiteral("-keyout"),
                   certificate.keyPath, QStringLiteral("-out"), certificate.certificatePath});
    // Also false when openssl could not be started. The empty result makes ok() return false.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0 ||
        !QFile::exists(certificate.certificatePath))
        return {};
    return certificate;
}

bool trustCertificateInThisProcess(const QString& certificatePath)
{
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(certificatePath);
    if (certificates.isEmpty())
        return false;
    // Works on a copy of the default and adds to its authorities, so those already there stay;
    // nothing takes effect until the copy is installed.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(certificates);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return true;
}

} // namespace dictra::test
