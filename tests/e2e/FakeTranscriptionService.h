// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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
//
// Strict about the form: each model takes only its own fields (gpt-transcribe: model, file,
// response_format "json", language, languages[], prompt, keywords[], stream; the gpt-4o models
// and whisper-1 neither languages[] nor keywords[]; any other model, a compatible server's,
// model, file, response_format, language and prompt), and a field twice, an unknown one or a
// list field sent without "[]" is refused with 400 as the service refuses it. A withdrawn
// model is answered with 404 model_not_found. The JSON answer carries usage.seconds.
// GET /v1/models/{id} answers a model object with the scripted shutdown_date.
class FakeTranscriptionService final {
public:
    struct Upload {
        QByteArray authorization; // the Authorization header as received
        QString model;
        // Every part but the file, name and value, sorted by name (the entries of a list in their
        // order).
        QList<QPair<QString, QString>> fields;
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
    // Each answer's text followed by the upload's number (1 for the first): shows their order.
    void setNumberedAnswers(bool numbered);
    // Probe every upload with libavformat before answering (400 when it is no valid M4A).
    // A benchmark turns this off so that the service answers at once.
    void setValidateAudio(bool validate);
    // Models the service no longer offers (404 model_not_found for them).
    void setWithdrawnModels(const QStringList& models);
    // usage.seconds of the JSON answer; none leaves usage out.
    void setUsageSeconds(std::optional<double> seconds);
    // Answers plain text whatever response_format asks, as some compatible servers do.
    void setPlainTextAnswers(bool plain);
    // The models GET /v1/models/{id} knows, with their shutdown_date ("YYYY-MM-DD", or empty for
    // null); any other is 404. With endpoint off every GET is 404 (a server without it).
    void setModelShutdown(const QString& model, const QString& date);
    void setModelsEndpoint(bool offered);
    // How long GET /v1/models/{id} takes to answer (a slow service).
    void setModelsDelay(int milliseconds);
    // The models asked about by GET, in order.
    QStringList modelLookups() const;

    // POST /v1/chat/completions answers with this content as the first choice's message (the
    // request's body is kept); empty (the default) answers 404, as a service without chat does.
    void setChatAnswer(const QString& content);
    QList<QByteArray> chatRequests() const;

    // An answer of its own for each upload that passed the checks: status 200 answers `text`
    // (as JSON with usage.seconds), any other status the body. Called on the server's thread,
    // outside its lock, so it may take its time (a slow service); null returns to the script.
    struct Answer {
        int status = 200;
        QByteArray text;
    };
    using Answerer = std::function<Answer(const Upload&)>;
    void setAnswerer(Answerer answerer);

    std::vector<Upload> uploads() const;
    void clearUploads();

private:
    const QByteArray m_expectedKey;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;

    mutable std::mutex m_mutex;
    QByteArray answerText() const;

    QByteArray m_text = "Hello from the loopback service.";
    bool m_numbered = false;
    int m_failStatus = 0;
    QByteArray m_failBody;
    bool m_validate = true;
    QStringList m_withdrawn;
    std::optional<double> m_usageSeconds = 1.5;
    bool m_plainText = false;
    QMap<QString, QString> m_shutdowns;
    bool m_modelsEndpoint = true;
    int m_modelsDelayMs = 0;
    QStringList m_lookups;
    QString m_chatAnswer;
    QList<QByteArray> m_chatRequests;
    std::vector<Upload> m_uploads;
    Answerer m_answerer;
};

} // namespace dictra::e2e
