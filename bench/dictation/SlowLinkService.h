// SPDX-License-Identifier: MIT
#pragma once

#include "NetTools.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class SSLServer;
}

namespace dictra::bench {

// The speech-to-text service over a slow link, as the app reaches the real one: HTTPS (HTTP/1.1,
// a certificate of its own that only this process trusts) on 127.0.0.1, behind a relay that adds
// oneWay of latency in each direction (test::DelayRelay). Answers every upload with the Bearer
// key it expects with the text at once, 401 otherwise, and keeps what arrived.
class SlowLinkService final {
public:
    SlowLinkService(QByteArray expectedKey, QByteArray reply, std::chrono::milliseconds oneWay);
    ~SlowLinkService();
    SlowLinkService(const SlowLinkService&) = delete;
    SlowLinkService& operator=(const SlowLinkService&) = delete;

    // Whether the certificate was made and the server listens.
    bool ok() const { return m_relay != nullptr; }
    // The address through the relay, by the host name given ("127.0.0.1" or "localhost": two
    // origins for the client, one server).
    QByteArray baseUrl(const char* host) const;
    // Connections the relay has taken so far.
    int connections() const;
    // Ends every connection through the relay, so that the next request opens its own.
    void dropConnections();

    struct Received {
        int uploads = 0;     // with the right key
        qint64 lastNs = 0;   // CLOCK_MONOTONIC when the last one had arrived whole
        QByteArray lastFile; // its file part
        int refused = 0;     // with another key or none
    };
    Received received() const;

private:
    const QByteArray m_expectedKey;
    const QByteArray m_reply;
    QTemporaryDir m_dir;
    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    std::unique_ptr<test::DelayRelay> m_relay;
    mutable std::mutex m_mutex;
    Received m_received;
};

} // namespace dictra::bench
