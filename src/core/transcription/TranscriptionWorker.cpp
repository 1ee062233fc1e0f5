// SPDX-License-Identifier: MIT
#include "TranscriptionWorker.h"

#include "PeerSockets.h"
#include "UploadBody.h"
#include "core/DebugLog.h"
#include "core/LogCategories.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <cmath>
#include <limits>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <utility>
#if QT_CONFIG(ssl)
#include <QSslConfiguration>
#endif

namespace dictra::transcription_detail {
namespace {

using Result = TranscriptionManager::Result;

const QLatin1String kPreconnectPrefix("preconnect-");

// The system's proxy settings, except for loopback addresses, which are always reached directly.
// A connection opened early (scheme "preconnect-https") is looked up as the https request it
// prepares, so that both take the same route and the request finds the connection.
class ProxyFactory final : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        if (isLoopbackHost(query.peerHostName()))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        if (query.protocolTag().startsWith(kPreconnectPrefix)) {
            QUrl url = query.url();
            url.setScheme(query.protocolTag().mid(kPreconnectPrefix.size()));
            return systemProxyForQuery(QNetworkProxyQuery(url, query.queryType()));
        }
        return systemProxyForQuery(query);
    }
};

int toMilliseconds(double seconds)
{
    const double ms = std::round(seconds * 1000.0);
    if (!(ms > 0.0))
        return 0;
    if (ms >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(ms);
}

// A header value may not carry line breaks or NUL: they would end the header early.
bool fitsInHeader(const QString& value)
{
    return !value.contains(QLatin1Char('\r')) && !value.contains(QLatin1Char('\n')) && !value.contains(QChar(u'\0'));
}

quint16 portOf(const QUrl& url)
{
    return quint16(url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
}

// The ports a connection for this URL goes to: the service's, and the proxy's when one is used.
QList<quint16> peerPortsFor(QNetworkAccessManager* network, const QUrl& url)
{
    QList<quint16> ports{portOf(url)};
    if (QNetworkProxyFactory* factory = network->proxyFactory()) {
        for (const QNetworkProxy& proxy : factory->queryProxy(QNetworkProxyQuery(url))) {
            if (proxy.type() != QNetworkProxy::NoProxy && proxy.type() != QNetworkProxy::DefaultProxy) {
                ports.append(proxy.port());
                break;
            }
        }
    }
    return ports;
}

} // namespace

bool connectEarly(QNetworkAccessManager& network, const QUrl& url)
{
    if (url.scheme() == QLatin1String("https")) {
#if QT_CONFIG(ssl)
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setAllowedNextProtocols(
            {QSslConfiguration::ALPNProtocolHTTP2, QSslConfiguration::NextProtocolHttp1_1});
        network.connectToHostEncrypted(url.host(), portOf(url), configuration);
        return true;
#else
        return false;
#endif
    }
    network.connectToHost(url.host(), portOf(url));
    return true;
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

int disableNagleForPeers(const QList<quint16>& ports, const QString& addressLiteral)
{
    int count = 0;
    forEachPeerSocket(ports, addressLiteral, [&count](int fd) {
        const int one = 1;
        if (::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0)
            ++count;
    });
    return count;
}

Worker::Worker(TranscriptionManager::KeyProvider keys, std::atomic<bool>& busy)
    : m_keys(std::move(keys)), m_busy(busy), m_deadline(new QTimer(this))
{
    m_deadline->setSingleShot(true);
    m_deadline->setTimerType(Qt::PreciseTimer);
    connect(m_deadline, &QTimer::timeout, this, &Worker::onDeadline);
    m_earlyWatch = new QTimer(this);
    m_earlyWatch->setInterval(50);
    connect(m_earlyWatch, &QTimer::timeout, this, &Worker::watchForEarlyAnswer);
}

Worker::~Worker()
{
    if (QNetworkReply* reply = takeReply())
        reply->abort();
    if (m_done)
        finish(failPlatform(QStringLiteral("Transcription cancelled")));
}

QNetworkAccessManager* Worker::network()
{
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        m_network->setProxyFactory(new ProxyFactory);
        // Every reply passes here when it ends; the early connections' replies are ours to delete.
        connect(m_network, &QNetworkAccessManager::finished, this, &Worker::onManagerFinished);
    }
    return m_network;
}

// Forgets the manager and every connection it holds (they close); the next request opens anew.
void Worker::dropNetwork()
{
    delete std::exchange(m_network, nullptr);
    m_earlyPending = false;
    m_earlyOrigin.clear();
}

void Worker::prepareConnection(const QString& serviceAddress)
{
    const auto endpoint = TranscriptionManager::endpointFor(serviceAddress);
    if (!endpoint)
        return; // the upload reports the address
    const QUrl url(endpoint.value(), QUrl::StrictMode);
    const QString origin =
        url.scheme() + QStringLiteral("://") + url.host() + QLatin1Char(':') + QString::number(portOf(url));
    if (m_earlyPending && origin == m_earlyOrigin)
        return;
    if (m_network && !m_earlyOrigin.isEmpty() && origin != m_earlyOrigin)
        dropNetwork(); // the address changed: the old connection is of no use
    // Qt reuses the connection the manager holds for this origin, or opens one (its TCP and TLS
    // handshakes, HTTP/2 offered through ALPN). The request later finds it in the same cache.
    if (!connectEarly(*network(), url))
        return;
    m_earlyOrigin = origin;
    m_earlyPending = true;
    m_earlyClock.start();
}

void Worker::onManagerFinished(QNetworkReply* reply)
{
    if (!reply->url().scheme().startsWith(kPreconnectPrefix))
        return; // an upload: handled through its own signals
    reply->deleteLater();
    m_earlyPending = false;
    if (reply->error() != QNetworkReply::NoError)
        qCInfo(lcTranscription).noquote() << QStringLiteral("[TranscriptionManager] The early connection to ") +
                                                 m_earlyOrigin + QStringLiteral(" failed: ") + reply->errorString();
}

void Worker::run(Job job)
{
    m_done = std::move(job.done);
    m_model = job.options.model.isEmpty() ? QString::fromLatin1(TranscriptionManager::kModel) : job.options.model;

    const std::optional<QString> apiKey = m_keys ? m_keys() : std::nullopt;
    if (!apiKey || apiKey->isEmpty())
        return finish(failWith(TranscriptionError::noAPIKey()));

    const QFileInfo info(job.audioPath);
    if (!job.openedFile && (job.audioPath.isEmpty() || !info.exists()))
        return finish(failWith(TranscriptionError::fileNotFound()));

    const QString fileName = TranscriptionManager::headerSafe(info.fileName());
    const QString contentType = TranscriptionManager::headerSafe(TranscriptionManager::contentTypeFor(job.audioPath));
    const QString boundary = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Only a regular file of an acceptable size is read; nothing is sent otherwise.
    auto upload = job.openedFile
                      ? UploadBody::fromFile(std::move(*job.openedFile), boundary, fileName, contentType, job.options)
                      : UploadBody::open(job.audioPath, boundary, fileName, contentType, job.options);
    if (!upload)
        return finish(failPlatform(upload.error()));

    const qint64 size = upload.value()->audioSize();
    const double deadline =
        TranscriptionManager::calculateTimeout(size, job.baseTimeout, job.maxTimeout, job.timeoutPerMB);
    m_deadline->start(toMilliseconds(deadline));
    m_resent = false;
    send(job, *apiKey, std::move(upload.value()), fileName, contentType, boundary);
}

void Worker::send(const Job& job, const QString& apiKey, std::unique_ptr<UploadBody> upload, const QString& fileName,
                  const QString& contentType, const QString& boundary)
{
    const auto endpoint = TranscriptionManager::endpointFor(job.serviceAddress);
    if (!endpoint)
        return finish(failPlatform(endpoint.error()));
    // A key with a line break would end the Authorization header and smuggle in others.
    if (!fitsInHeader(apiKey))
        return finish(failWith(TranscriptionError::invalidAPIKey()));

    qCInfo(lcTranscription).noquote() << QStringLiteral("[TranscriptionManager] Uploading ") + fileName +
                                             QStringLiteral(" (") + QString::number(upload->audioSize()) +
                                             QStringLiteral(" bytes) as ") + contentType;

    const QUrl url(endpoint.value(), QUrl::StrictMode);
    // A connection opened early that is still not open (a server that never completes the
    // handshake, say) would hold the request back: the request gets a connection of its own.
    if (m_earlyPending) {
        qCInfo(lcTranscription).noquote()
            << QStringLiteral("[TranscriptionManager] The early connection is not open after ") +
                   QString::number(m_earlyClock.elapsed()) + QStringLiteral(" ms; opening another one");
        dropNetwork();
    }

    QNetworkRequest request(url);
    request.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + apiKey.toUtf8());
    request.setRawHeader("Content-Type", QByteArrayLiteral("multipart/form-data; boundary=") + boundary.toLatin1());
    request.setHeader(QNetworkRequest::ContentLengthHeader, upload->size());
    // The answer is a short text: no compression, so every byte counted against the cap is a
    // byte received (and no compressed answer can unfold in memory).
    request.setRawHeader("Accept-Encoding", "identity");
    request.setTransferTimeout(static_cast<int>(std::min<qint64>(job.idleTimeoutMs, std::numeric_limits<int>::max())));
    // A redirect would carry the key to wherever it points; the answer is reported instead.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, true);
    // The body is read from the file as it is sent, never copied whole into memory (and so it
    // cannot be replayed once a byte of it left: see UploadBody).
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);

    m_sent = SendArguments{job.idleTimeoutMs, apiKey, fileName, contentType, boundary};
    QNetworkAccessManager* manager = network();
    m_peerPorts = peerPortsFor(manager, url);
    m_peerHost = QHostAddress(url.host()).isNull() ? QString() : url.host();
    // A kept connection that the server (or a NAT box) closed while it was idle would take the
    // request and fail it: such connections go, and the request opens a new one.
    if (!m_resent && peerSocketsClosedByPeer(m_peerPorts, m_peerHost) > 0) {
        qCInfo(lcTranscription).noquote()
            << QStringLiteral("[TranscriptionManager] A kept connection was closed by the server; opening a new one");
        dropNetwork();
        manager = network();
    }
    // When Qt asks for the first piece of the body, the connection is open and nothing is
    // written yet: the moment to switch Nagle's algorithm off on it, and to see whether the
    // server has closed it already.
    m_closedAtFirstWrite = std::make_shared<std::atomic<bool>>(false);
    upload->setFirstReadHook([ports = m_peerPorts, host = m_peerHost, closed = m_closedAtFirstWrite] {
        disableNagleForPeers(ports, host);
        if (peerSocketsClosedByPeer(ports, host) > 0)
            closed->store(true);
    });

    m_body.clear();
    m_received = 0;
    m_status = 0;
    m_upload = std::move(upload);
    m_reply = manager->post(request, m_upload.get());
    connect(m_reply, &QNetworkReply::requestSent, this, &Worker::onRequestSent);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &Worker::onMetaDataChanged);
    connect(m_reply, &QNetworkReply::readyRead, this, &Worker::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &Worker::onFinished);
    m_earlyWatch->start();
    // Qt starts the request with a queued call and only then can take a read-buffer limit to its
    // network thread; a call queued now runs right after it, before any byte of the answer is read.
    QMetaObject::invokeMethod(
        this,
        [this, reply = m_reply] {
            if (m_reply == reply)
                limitReplyBuffer();
        },
        Qt::QueuedConnection);
}

void Worker::onDeadline()
{
    if (QNetworkReply* reply = takeReply())
        reply->abort();
    if (m_done)
        finish(failWith(TranscriptionError::timeout()));
}

QNetworkReply* Worker::takeReply()
{
    QNetworkReply* reply = std::exchange(m_reply, nullptr);
    if (reply) {
        disconnect(reply, nullptr, this, nullptr);
        // Qt's network layer may read the body until the reply is gone: they go together.
        if (m_upload)
            m_upload.release()->setParent(reply);
        reply->deleteLater();
    }
    m_upload.reset();
    return reply;
}

void Worker::finish(Result result)
{
    m_deadline->stop();
    m_earlyWatch->stop();
    m_sent = {};
    if (QNetworkReply* reply = takeReply())
        reply->abort();
    m_body.clear();
    std::function<void(Result)> done = std::exchange(m_done, {});
    // Free before telling the caller, so that the callback may start the next transcription.
    m_busy.store(false);
    if (done)
        done(std::move(result));
}

} // namespace dictra::transcription_detail
