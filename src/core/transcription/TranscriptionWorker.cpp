#include "TranscriptionWorker.h"

#include "core/DebugLog.h"
#include "core/Preferences.h"

#include <QFile>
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
#include <utility>

namespace dictra::transcription_detail {
namespace {

using Result = TranscriptionManager::Result;

Result failWith(TranscriptionError error)
{
    return unexpected(TranscriptionFailure::of(std::move(error)));
}

Result failPlatform(QString description)
{
    return unexpected(TranscriptionFailure::platform(std::move(description)));
}

// The system's proxy settings, except for loopback addresses, which are always reached directly.
class ProxyFactory final : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        if (isLoopbackHost(query.peerHostName()))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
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

} // namespace

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

Worker::Worker(TranscriptionManager::KeyProvider keys, std::atomic<bool>& busy)
    : m_keys(std::move(keys)), m_busy(busy), m_deadline(new QTimer(this))
{
    m_deadline->setSingleShot(true);
    m_deadline->setTimerType(Qt::PreciseTimer);
    connect(m_deadline, &QTimer::timeout, this, &Worker::onDeadline);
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
    }
    return m_network;
}

void Worker::run(Job job)
{
    m_done = std::move(job.done);

    const std::optional<QString> apiKey = m_keys ? m_keys() : std::nullopt;
    if (!apiKey || apiKey->isEmpty())
        return finish(failWith(TranscriptionError::noAPIKey()));

    const QFileInfo info(job.audioPath);
    if (job.audioPath.isEmpty() || !info.exists())
        return finish(failWith(TranscriptionError::fileNotFound()));
    // Unknown sizes count as 0 and get the base deadline.
    const qint64 size = std::max<qint64>(info.size(), 0);

    const double deadline =
        TranscriptionManager::calculateTimeout(size, job.baseTimeout, job.maxTimeout, job.timeoutPerMB);
    m_deadline->start(toMilliseconds(deadline));
    send(job, *apiKey);
}

void Worker::send(const Job& job, const QString& apiKey)
{
    const auto endpoint = TranscriptionManager::endpointFor(prefs::apiBaseUrl());
    if (!endpoint)
        return finish(failPlatform(endpoint.error()));
    // A key with a line break would end the Authorization header and smuggle in others.
    if (!fitsInHeader(apiKey))
        return finish(failWith(TranscriptionError::invalidAPIKey()));

    const QString fileName = TranscriptionManager::headerSafe(QFileInfo(job.audioPath).fileName());
    const QString contentType = TranscriptionManager::headerSafe(TranscriptionManager::contentTypeFor(job.audioPath));

    QFile file(job.audioPath);
    if (!file.open(QIODevice::ReadOnly))
        return finish(failPlatform(QStringLiteral("Could not read the audio file ") + fileName + QStringLiteral(": ") +
                                   file.errorString()));
    const QByteArray audio = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return finish(failPlatform(QStringLiteral("Could not read the audio file ") + fileName + QStringLiteral(": ") +
                                   file.errorString()));
    file.close();

    logToFile(QStringLiteral("[TranscriptionManager] Uploading ") + fileName + QStringLiteral(" (") +
              QString::number(audio.size()) + QStringLiteral(" bytes) as ") + contentType);

    const QString boundary = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QByteArray body = TranscriptionManager::multipartBody(boundary, fileName, contentType, audio);

    QNetworkRequest request(QUrl(endpoint.value(), QUrl::StrictMode));
    request.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + apiKey.toUtf8());
    request.setRawHeader("Content-Type", QByteArrayLiteral("multipart/form-data; boundary=") + boundary.toLatin1());
    request.setTransferTimeout(static_cast<int>(std::min<qint64>(job.idleTimeoutMs, std::numeric_limits<int>::max())));
    // A redirect would carry the key to wherever it points; the answer is reported instead.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, true);

    m_body.clear();
    m_reply = network()->post(request, body);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &Worker::onMetaDataChanged);
    connect(m_reply, &QNetworkReply::readyRead, this, &Worker::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &Worker::onFinished);
}

void Worker::onMetaDataChanged()
{
    if (!m_reply)
        return;
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > TranscriptionManager::kMaxResponseBytes)
        failTooLarge();
}

void Worker::onReadyRead()
{
    if (!m_reply)
        return;
    m_body += m_reply->readAll();
    if (m_body.size() > TranscriptionManager::kMaxResponseBytes)
        failTooLarge();
}

void Worker::onFinished()
{
    QNetworkReply* reply = takeReply();
    if (!reply)
        return;
    if (reply->isOpen())
        m_body += reply->readAll();
    if (m_body.size() > TranscriptionManager::kMaxResponseBytes)
        return failTooLarge();

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt flags 4xx and 5xx answers as errors too (codes from 201 up); those are answers to read.
    // Below 200 are failures of the connection or the proxy: the transport failed.
    const bool transportFailed = error != QNetworkReply::NoError && (error < 200 || !status.isValid());
    if (transportFailed) {
        if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
            return finish(failPlatform(QStringLiteral("The request timed out.")));
        return finish(failPlatform(reply->errorString()));
    }
    if (!status.isValid())
        return finish(failWith(TranscriptionError::invalidResponse()));
    finish(TranscriptionManager::interpretResponse(status.toInt(), m_body,
                                                   reply->rawHeader(QByteArrayLiteral("Content-Type"))));
}

void Worker::onDeadline()
{
    if (QNetworkReply* reply = takeReply())
        reply->abort();
    if (m_done)
        finish(failWith(TranscriptionError::timeout()));
}

void Worker::failTooLarge()
{
    if (QNetworkReply* reply = takeReply())
        reply->abort();
    finish(failPlatform(QStringLiteral("The answer of the server is larger than 4 MiB")));
}

QNetworkReply* Worker::takeReply()
{
    QNetworkReply* reply = std::exchange(m_reply, nullptr);
    if (reply) {
        disconnect(reply, nullptr, this, nullptr);
        reply->deleteLater();
    }
    return reply;
}

void Worker::finish(Result result)
{
    m_deadline->stop();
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
