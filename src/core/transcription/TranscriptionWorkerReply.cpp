// SPDX-License-Identifier: MIT
// The worker's side of the answer: reading it under the size caps as it arrives, and telling a
// failed transport from an error answer of the service. TranscriptionWorker.cpp sends the request.
#include "PeerSockets.h"
#include "TranscriptionWorker.h"
#include "UploadBody.h"
#include "core/DebugLog.h"
#include "core/LogCategories.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <utility>

namespace dictra::transcription_detail {
namespace {

// What the network layer may hold of an answer before we have read it: Qt's reply stops
// reading the socket while this much is waiting, so memory stays bounded whatever the framing.
constexpr qint64 kReplyBufferBytes = 64 * 1024;
// Of an error answer only its beginning is read: enough for a JSON error document or an excerpt.
constexpr qint64 kErrorBodyBytes = 16 * 1024;

} // namespace

// The most of the answer Qt may read ahead of us. Qt hands the limit to its network thread only
// once that thread runs the request: set right after the request starts (and checked again when
// it has been sent and when the answer's headers arrive).
void Worker::limitReplyBuffer()
{
    if (m_reply && m_reply->readBufferSize() != kReplyBufferBytes)
        m_reply->setReadBufferSize(kReplyBufferBytes);
}

void Worker::onRequestSent()
{
    limitReplyBuffer();
}

void Worker::watchForEarlyAnswer()
{
    if (!m_reply || !m_upload) {
        m_earlyWatch->stop();
        return;
    }
    // Before the first byte there is no answer to this request; once Qt holds the whole body it
    // reads the answer itself, even one that came early.
    const qint64 handedOut = m_upload->bytesRead();
    if (handedOut == 0 || handedOut >= m_upload->size())
        return;
    const std::optional<EarlyAnswer> early = peekEarlyAnswer(m_peerPorts, m_peerHost);
    if (!early)
        return;
    qCInfo(lcTranscription).noquote()
        << QStringLiteral("[TranscriptionManager] The server answered %1 before the upload ended (%2 of %3 bytes "
                          "sent)")
               .arg(early->status)
               .arg(handedOut)
               .arg(m_upload->size());
    finish(TranscriptionManager::interpretResponse(early->status, early->body, early->contentType));
}

bool Worker::resendOnFreshConnection(int networkError)
{
    if (m_resent || !m_upload || m_received > 0 || m_status != 0)
        return false;
    const auto error = QNetworkReply::NetworkError(networkError);
    if (error != QNetworkReply::RemoteHostClosedError && error != QNetworkReply::ContentReSendError &&
        error != QNetworkReply::UnknownNetworkError)
        return false;
    // Nothing of the body was handed out, or the server had closed the connection before its
    // first byte was: the server cannot have seen this request, so sending it again cannot
    // upload the audio twice.
    const bool nothingHandedOut = m_upload->bytesRead() == 0;
    const bool closedBeforeWriting = m_closedAtFirstWrite && m_closedAtFirstWrite->load();
    if (!nothingHandedOut && !closedBeforeWriting)
        return false;
    std::unique_ptr<UploadBody> fresh = m_upload->duplicate();
    if (!fresh)
        return false;
    qCInfo(lcTranscription).noquote() << QStringLiteral(
        "[TranscriptionManager] The server had closed the connection before the request went "
        "out; sending it again on a new connection");
    m_resent = true;
    const SendArguments sent = m_sent;
    if (QNetworkReply* reply = takeReply())
        reply->abort();
    if (m_network)
        m_network->clearConnectionCache();
    Job job;
    job.idleTimeoutMs = sent.idleTimeoutMs;
    send(job, sent.apiKey, std::move(fresh), sent.fileName, sent.contentType, sent.boundary);
    return true;
}

void Worker::onMetaDataChanged()
{
    if (!m_reply)
        return;
    limitReplyBuffer();
    m_status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (m_status == 200 && length.isValid() && length.toLongLong() > TranscriptionManager::kMaxResponseBytes)
        failTooLarge();
}

void Worker::onReadyRead()
{
    if (!m_reply)
        return;
    limitReplyBuffer();
    while (m_reply && m_reply->bytesAvailable() > 0) {
        const QByteArray piece = m_reply->read(kReplyBufferBytes);
        if (piece.isEmpty())
            break;
        m_received += piece.size();
        if (m_status != 0 && m_status != 200) {
            // An error answer: its beginning tells what went wrong; the rest is not waited for.
            m_body += piece.left(kErrorBodyBytes - m_body.size());
            if (m_received >= kErrorBodyBytes)
                return answerNow();
            continue;
        }
        if (m_received > TranscriptionManager::kMaxResponseBytes)
            return failTooLarge();
        m_body += piece;
    }
}

// Reads the answer as it stands (an error answer's beginning) and ends the request.
void Worker::answerNow()
{
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    const QByteArray contentType = reply->rawHeader(QByteArrayLiteral("Content-Type"));
    const int status = m_status;
    const QByteArray body = std::exchange(m_body, {});
    finish(TranscriptionManager::interpretResponse(status, body, contentType, m_model));
}

void Worker::onFinished()
{
    if (!m_reply)
        return;
    onReadyRead();
    QNetworkReply* reply = m_reply;
    if (!reply)
        return; // ended while reading
    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt flags 4xx and 5xx answers as errors too (codes from 201 up); those are answers to read.
    // Below 200 are failures of the connection or the proxy: the transport failed.
    const bool transportFailed = error != QNetworkReply::NoError && (error < 200 || !status.isValid());
    if (transportFailed) {
        if (resendOnFreshConnection(int(error)))
            return;
        if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
            return finish(failPlatform(QStringLiteral("The request timed out.")));
        if (error == QNetworkReply::ContentReSendError)
            return finish(failPlatform(QStringLiteral("The connection to the service broke during the upload (") +
                                       QString::number(m_upload ? m_upload->bytesRead() : 0) +
                                       QStringLiteral(" bytes sent); the audio was not sent again")));
        return finish(failPlatform(reply->errorString()));
    }
    if (!status.isValid())
        return finish(failWith(TranscriptionError::invalidResponse()));
    m_status = status.toInt();
    answerNow();
}

void Worker::failTooLarge()
{
    if (QNetworkReply* reply = takeReply())
        reply->abort();
    finish(failPlatform(QStringLiteral("The answer of the server is larger than 4 MiB")));
}

} // namespace dictra::transcription_detail
