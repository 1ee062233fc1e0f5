// SPDX-License-Identifier: MIT
#include "SlowLinkService.h"

#include "DesktopDriver.h"

#include <cstdio>
#include <httplib.h>

namespace dictra::bench {

// Runs an HTTPS server on its own thread and puts a delaying relay in front of it; clients get
// only the relay's port. Uploads are tallied on the server's threads and read back as a copy under
// m_mutex. The relay is created last, so any early return leaves it null and ok() false;
// baseUrl(), connections() and dropConnections() dereference it and need ok() first.
SlowLinkService::SlowLinkService(QByteArray expectedKey, QByteArray reply, std::chrono::milliseconds oneWay)
    : m_expectedKey(std::move(expectedKey)), m_reply(std::move(reply))
{
    const test::TestCertificate certificate = test::makeTestCertificate(m_dir.path());
    if (!certificate.ok() || !test::trustCertificateInThisProcess(certificate.certificatePath)) {
        std::fputs("bench_dictation: no test certificate (is openssl installed?)\n", stderr);
        return;
    }
    m_server = std::make_unique<httplib::SSLServer>(certificate.certificatePath.toLocal8Bit().constData(),
                                                    certificate.keyPath.toLocal8Bit().constData());
    m_server->Post("/v1/audio/transcriptions", [this](const httplib::Request& request, httplib::Response& response) {
        // Stamped before the lock, so waiting for m_mutex does not count as arrival time.
        const qint64 arrivedNs = e2e::monotonicNs();
        const std::lock_guard lock(m_mutex);
        if (QByteArray::fromStdString(request.get_header_value("Authorization")) != "Bearer " + m_expectedKey ||
            !request.has_file("file")) {
            // A refusal leaves lastNs and lastFile as the last accepted upload set them.
            ++m_received.refused;
            response.status = 401;
            response.set_content(R"({"error":{"message":"Incorrect API key provided."}})", "application/json");
            return;
        }
        ++m_received.uploads;
        m_received.lastNs = arrivedNs;
        m_received.lastFile = QByteArray::fromStdString(request.get_file_value("file").content);
        response.set_content(m_reply.toStdString(), "text/plain");
    });
    m_server->set_tcp_nodelay(true);
    m_server->set_keep_alive_timeout(60);
    // Binding comes before the thread starts because the relay needs the port number.
    const int port = m_server->bind_to_any_port("127.0.0.1");
    if (port <= 0)
        return;
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    m_relay = std::make_unique<test::DelayRelay>(quint16(port), oneWay);
}

SlowLinkService::~SlowLinkService()
{
    m_relay.reset();
    if (m_server)
        m_server->stop();
    // listen_after_bind() returns only after stop(), so joining earlier would hang; the thread is
    // not joinable if the constructor returned early.
    if (m_thread.joinable())
        m_thread.join();
}

QByteArray SlowLinkService::baseUrl(const char* host) const
{
    return QByteArray("https://") + host + ':' + QByteArray::number(m_relay->port());
}

int SlowLinkService::connections() const
{
    return m_relay->connectionCount();
}

void SlowLinkService::dropConnections()
{
    m_relay->dropConnections();
}

SlowLinkService::Received SlowLinkService::received() const
{
    const std::lock_guard lock(m_mutex);
    return m_received;
}

} // namespace dictra::bench
