// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace dictra::e2e {

// What libavformat makes of an uploaded file.
struct AudioProbe {
    bool startsWithFtyp = false; // an ISO media file: the first box is "ftyp"
    bool opened = false;         // libavformat read the container and found an audio stream
    QString container;           // e.g. "mov,mp4,m4a,3gp,3g2,mj2"
    QString codec;               // e.g. "aac"
    int sampleRate = 0;
    int channels = 0;
    double seconds = 0;
    QString problem; // why it is not valid M4A; empty when it is

    bool isValidM4A() const { return problem.isEmpty(); }
};

AudioProbe probeAudio(const QByteArray& bytes);

// A stand-in for the speech-to-text service on 127.0.0.1, served by cpp-httplib on a thread of
// its own: POST /v1/audio/transcriptions with a Bearer key and a multipart form ("file",
// "model"), answering like the service does (401 for a wrong key, 400 for a form or file it
// cannot use, the scripted text or the scripted failure otherwise).
class FakeTranscriptionService final {
public:
    struct Upload {
        QByteArray authorization; // the Authorization header as received
        QString model;
        QString fileName;
        QString contentType; // of the file part
        QByteArray file;
        AudioProbe probe;      // only when validation is on
        int status = 0;        // what the service answered
        qint64 receivedNs = 0; // CLOCK_MONOTONIC when the whole request had arrived
    };

    explicit FakeTranscriptionService(QByteArray expectedKey);
    ~FakeTranscriptionService();

    FakeTranscriptionService(const FakeTranscriptionService&) = delete;
    FakeTranscriptionService& operator=(const FakeTranscriptionService&) = delete;

    QByteArray baseUrl() const; // "http://127.0.0.1:<port>"

    // The next answers: the text with 200, or failStatus with failBody when failStatus != 0.
    void answerText(const QByteArray& text);
    void answerFailure(int status, const QByteArray& body);
    // Probe every upload with libavformat before answering (400 when it is no valid M4A).
    // A benchmark turns this off so that the service answers at once.
    void setValidateAudio(bool validate);

    std::vector<Upload> uploads() const;
    void clearUploads();

private:
    const QByteArray m_expectedKey;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;

    mutable std::mutex m_mutex;
    QByteArray m_text = "Hello from the loopback service.";
    int m_failStatus = 0;
    QByteArray m_failBody;
    bool m_validate = true;
    std::vector<Upload> m_uploads;
};

} // namespace dictra::e2e
