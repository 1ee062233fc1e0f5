// SPDX-License-Identifier: MIT
#pragma once

#include "CleanupClient.h"
#include "CleanupRules.h"
#include "EditRules.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <deque>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace dictra::cleanup_detail {

struct Job {
    QString transcript; // a clean-up's transcript, or an edit's instruction
    bool isEdit = false;
    std::optional<QString> selection; // an edit's selected text, if any
    cleanup::StyleChoice style;       // a clean-up's style
    CleanupClient::Clock::time_point deadline;
    std::function<void(CleanupClient::Result)> done;
};

// Lives on the client's thread and runs one request at a time; others wait in order.
class Worker final : public QObject {
public:
    explicit Worker(CleanupClient::KeyProvider keys);
    ~Worker() override;

    void enqueue(Job job);
    void prepareConnection();
    void setService(const QString& address, const QString& model);

private:
    QNetworkAccessManager* network();
    QString m_address; // the chat service's address; none until it is set
    QString m_model;
    void startNext();
    void send();
    void onReadyRead();
    void onFinished();
    void onDeadline();
    void onManagerFinished(QNetworkReply* reply);
    void finish(CleanupClient::Result result);
    void judgeEdit(const QString& answer);

    CleanupClient::KeyProvider m_keys;
    QNetworkAccessManager* m_network = nullptr;
    QTimer* m_deadline = nullptr;
    std::deque<Job> m_queue;
    std::optional<Job> m_job;
    cleanup::Delimiters m_delimiters;
    edit::Frames m_frames;
    QNetworkReply* m_reply = nullptr;
    QByteArray m_body;
    QString m_earlyOrigin;
};

} // namespace dictra::cleanup_detail
