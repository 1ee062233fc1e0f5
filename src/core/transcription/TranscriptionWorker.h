// SPDX-License-Identifier: MIT
#pragma once

#include "core/UniqueFd.h"
#include "core/transcription/TranscriptionManager.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class QUrl;

namespace dictra::transcription_detail {

class UploadBody;

// True for "localhost" and the loopback addresses (127.0.0.0/8, ::1).
bool isLoopbackHost(const QString& host);

// Opens the manager's connection to the URL's origin ahead of a request (TCP, and TLS with HTTP/2
// offered through ALPN for https), so that the request finds it in the manager's cache. False
// when it cannot (https without TLS support).
bool connectEarly(QNetworkAccessManager& network, const QUrl& url);

// Sets TCP_NODELAY on this process's TCP sockets connected to one of the given ports (of the
// given address too, when it is not null). Qt 6.4's HTTP client offers no way to set it on the
// sockets it owns, and without it the request's later writes wait for the server's delayed
// acknowledgement of the first one (Nagle's algorithm). Returns how many sockets it set.
int disableNagleForPeers(const QList<quint16>& ports, const QString& addressLiteral);

// One call of TranscriptionManager::transcribe, as handed to the worker thread.
struct Job {
    QString audioPath;
    std::function<void(TranscriptionManager::Result)> done;
    double baseTimeout = 45.0;
    double maxTimeout = 180.0;
    double timeoutPerMB = 15.0;
    qint64 idleTimeoutMs = 60000;
    TranscriptionOptions options = TranscriptionOptions::standard();
    // The file, opened already by the caller; audioPath then only names it.
    std::shared_ptr<UniqueFd> openedFile;
    QString serviceAddress; // the base address (TranscriptionManager::serviceAddress)
};

// Lives on the manager's worker thread and runs one job at a time: the checks, the upload,
// the race between the answer and the deadline. Owns the network access manager, and with it
// the connection to the service that is opened early and kept between dictations.
class Worker final : public QObject {
public:
    Worker(TranscriptionManager::KeyProvider keys, std::atomic<bool>& busy);
    ~Worker() override;

    void run(Job job);
    // Opens a connection to the service (TCP and TLS) unless one is open or being opened.
    void prepareConnection(const QString& serviceAddress);

private:
    QNetworkAccessManager* network();
    void dropNetwork();
    void onManagerFinished(QNetworkReply* reply);
    void send(const Job& job, const QString& apiKey, std::unique_ptr<UploadBody> upload, const QString& fileName,
              const QString& contentType, const QString& boundary);
    void onRequestSent();
    void onMetaDataChanged();
    void onReadyRead();
    void onFinished();
    void onDeadline();
    void failTooLarge();
    void answerNow();
    // Looks for an error answer the server gave before the upload ended (see PeerSockets.h).
    void watchForEarlyAnswer();
    // Sends the request once more on a new connection when nothing of it can have reached the
    // server (a kept connection it had closed); false when that is not so.
    bool resendOnFreshConnection(int networkError);
    void finish(TranscriptionManager::Result result);
    QNetworkReply* takeReply();
    void limitReplyBuffer();

    // What a second send of the request needs (the key only for as long as the request runs).
    struct SendArguments {
        qint64 idleTimeoutMs = 0;
        QString apiKey;
        QString fileName;
        QString contentType;
        QString boundary;
    };

    TranscriptionManager::KeyProvider m_keys;
    std::atomic<bool>& m_busy;
    QNetworkAccessManager* m_network = nullptr;
    QTimer* m_deadline = nullptr;
    QTimer* m_earlyWatch = nullptr;
    SendArguments m_sent;
    bool m_resent = false;
    // The server had closed a connection to it when the request's first byte was handed out.
    std::shared_ptr<std::atomic<bool>> m_closedAtFirstWrite;
    QList<quint16> m_peerPorts;
    QString m_peerHost;
    QNetworkReply* m_reply = nullptr;
    std::unique_ptr<UploadBody> m_upload;
    QByteArray m_body;
    qint64 m_received = 0;
    int m_status = 0;
    std::function<void(TranscriptionManager::Result)> m_done;
    QString m_model; // the model the running job asked for

    // The connection opened early (prepareConnection): where to, and whether Qt is still
    // opening it.
    QString m_earlyOrigin;
    bool m_earlyPending = false;
    QElapsedTimer m_earlyClock;
};

// The worker's two ways to fail a request, shared by its request and reply halves.
inline TranscriptionManager::Result failWith(TranscriptionError error)
{
    return unexpected(TranscriptionFailure::of(std::move(error)));
}

inline TranscriptionManager::Result failPlatform(QString description)
{
    return unexpected(TranscriptionFailure::platform(std::move(description)));
}

} // namespace dictra::transcription_detail
