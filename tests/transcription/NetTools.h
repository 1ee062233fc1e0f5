// SPDX-License-Identifier: MIT
#pragma once

// Network stand-ins shared by the transcription tests and bench_transcription: a TCP relay that
// adds latency in user space (this kernel has no netem), and a TLS certificate of our own.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace dictra::test {

// A TCP relay on 127.0.0.1 in front of a server on 127.0.0.1:upstreamPort that emulates a link
// with `oneWay` of latency in each direction: every chunk read from one side is written to the
// other `oneWay` after it arrived, in order. The TCP handshake itself happens on loopback, so
// the relay also holds each connection's first client bytes until one more round trip (2 ×
// oneWay) has passed since the connection was accepted, standing for the SYN / SYN-ACK exchange
// a real link makes the client wait for (a connection opened early has it behind it).
//
// The first `blackholeFirst` connections are accepted and then left alone: nothing is read from
// them or forwarded, and they stay open until the relay stops (a server that never answers an
// early connection).
class DelayRelay final {
public:
    DelayRelay(quint16 upstreamPort, std::chrono::milliseconds oneWay, int blackholeFirst = 0);
    ~DelayRelay();
    DelayRelay(const DelayRelay&) = delete;
    DelayRelay& operator=(const DelayRelay&) = delete;

    quint16 port() const { return m_port; }
    int connectionCount() const { return m_connections.load(); }
    // Closes every relayed connection at once (both sides see the connection end).
    void dropConnections();

private:
    struct Link;
    void acceptLoop();
    void pump(std::shared_ptr<Link> link, int from, int to, bool clientToServer);

    quint16 m_upstreamPort;
    std::chrono::milliseconds m_oneWay;
    int m_blackholeFirst;
    int m_listenFd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::mutex m_mutex;
    std::vector<std::shared_ptr<Link>> m_links;
    std::vector<int> m_blackholed;
    std::vector<std::thread> m_threads;
    std::thread m_acceptThread;
};

// An HTTP server on 127.0.0.1, on threads of its own, whose answer to every POST never ends: the
// given status, chunked encoding, `piece` repeated for as long as the client reads.
class EndlessServer final {
public:
    EndlessServer(int status, QByteArray contentType, QByteArray piece);
    ~EndlessServer();
    EndlessServer(const EndlessServer&) = delete;
    EndlessServer& operator=(const EndlessServer&) = delete;

    QString baseUrl() const;
    qint64 bytesWritten() const { return m_written.load(); }

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    std::atomic<qint64> m_written{0};
};

// A self-signed certificate for "localhost" and 127.0.0.1, made with the openssl command in
// `dir`. Empty paths when it failed.
struct TestCertificate {
    QString certificatePath;
    QString keyPath;
    bool ok() const { return !certificatePath.isEmpty(); }
};
TestCertificate makeTestCertificate(const QString& dir);

// Makes this process's default TLS configuration trust `certificatePath` besides the system's
// authorities: how a test or a benchmark trusts its own server through the library it links.
// The shipped application has no such switch.
bool trustCertificateInThisProcess(const QString& certificatePath);

} // namespace dictra::test
