#pragma once

#include "core/transcription/TranscriptionManager.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace dictra::transcription_detail {

// True for "localhost" and the loopback addresses (127.0.0.0/8, ::1).
bool isLoopbackHost(const QString& host);

// One call of TranscriptionManager::transcribe, as handed to the worker thread.
struct Job {
    QString audioPath;
    std::function<void(TranscriptionManager::Result)> done;
    double baseTimeout = 45.0;
    double maxTimeout = 180.0;
    double timeoutPerMB = 15.0;
    qint64 idleTimeoutMs = 60000;
};

// Lives on the manager's worker thread and runs one job at a time: the checks, the upload,
// the race between the answer and the deadline.
class Worker final : public QObject {
public:
    Worker(TranscriptionManager::KeyProvider keys, std::atomic<bool>& busy);
    ~Worker() override;

    void run(Job job);

private:
    QNetworkAccessManager* network();
    void send(const Job& job, const QString& apiKey);
    void onMetaDataChanged();
    void onReadyRead();
    void onFinished();
    void onDeadline();
    void failTooLarge();
    void finish(TranscriptionManager::Result result);
    QNetworkReply* takeReply();

    TranscriptionManager::KeyProvider m_keys;
    std::atomic<bool>& m_busy;
    QNetworkAccessManager* m_network = nullptr;
    QTimer* m_deadline = nullptr;
    QNetworkReply* m_reply = nullptr;
    QByteArray m_body;
    std::function<void(TranscriptionManager::Result)> m_done;
};

} // namespace dictra::transcription_detail
