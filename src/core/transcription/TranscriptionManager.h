// SPDX-License-Identifier: MIT
#pragma once

#include "core/Expected.h"
#include "core/UniqueFd.h"
#include "core/transcription/TranscriptionError.h"
#include "core/transcription/TranscriptionOptions.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace dictra {

namespace transcription_detail {
class Worker;
}

// Sends one recorded audio file to the speech-to-text service and hands back the text.
//
// All work of a call (reading the key, checking and reading the file, the upload and the
// reading of the answer, the log lines) runs on the manager's own worker thread, which owns
// the network access manager. At most one transcription runs at a time; each has a deadline
// that grows with the file's size.
class TranscriptionManager final : public QObject {
    Q_OBJECT
public:
    using KeyProvider = std::function<std::optional<QString>()>;
    using Result = Expected<Transcript, TranscriptionFailure>;

    static constexpr const char* kPath = "/v1/audio/transcriptions";
    // Sent when the options name no model.
    static constexpr const char* kModel = "gpt-transcribe";
    // Answers larger than this are cut off with an error instead of being held in memory,
    // whatever their framing (declared length, chunked, or until the connection closes).
    static constexpr qint64 kMaxResponseBytes = 4 * 1024 * 1024;
    // The longest excerpt of an error answer shown in messages and the log, in characters.
    static constexpr qsizetype kExcerptChars = 200;
    static constexpr std::chrono::milliseconds kIdleTimeout{60000};

    // keyProvider is called afresh for every transcription, on the worker thread.
    explicit TranscriptionManager(KeyProvider keyProvider, QObject* parent = nullptr);
    // Waits for the worker thread. A transcription still running is aborted and its callback
    // receives a platform failure. Must not be called from within a done callback.
    ~TranscriptionManager() override;

    // Transcribes the file at audioPath. Callable from any thread. done is called exactly once,
    // on the worker thread; only alreadyInProgress is reported at once on the calling thread.
    // The manager is free again before done runs, so done may start the next transcription.
    //
    // The file must be a regular file of 1 to 26,214,400 bytes (the service's limit); it is
    // opened without blocking and streamed, never held whole in memory. The upload is sent at
    // most once: Qt may send the request again only while not a byte of it has been written
    // (see UploadBody); after that a broken connection fails the transcription.
    void transcribe(const QString& audioPath, std::function<void(Result)> done,
                    TranscriptionOptions options = TranscriptionOptions::standard());
    // The same for a file the caller has opened (a name that is not valid text, say); name is
    // its file name for the upload and decides its content type.
    void transcribeOpened(UniqueFd file, const QString& name, std::function<void(Result)> done,
                          TranscriptionOptions options = TranscriptionOptions::standard());

    // Opens the connection to the service now (TCP and TLS handshakes, HTTP/2 where the
    // server offers it), so that a transcription started soon after finds it open: called when
    // a recording starts. A connection that is already open is kept (Qt keeps an idle one for
    // two minutes). Callable from any thread; returns at once and reports nothing. An early
    // connection that is still not open when the upload starts is dropped and the upload opens
    // its own, so a server that never completes it delays nothing.
    void prepareConnection();

    // The service's base address for the next transcriptions (the application hands it the
    // setting; none until then, and a transcription without one fails with the address refused);
    // DICTRADESK_API_BASE_URL, when set, overrides it. Callable from any thread.
    void setServiceAddress(const QString& baseAddress);
    QString serviceAddress() const;

    // Deadline parameters in seconds (45, 180 and 15 per MiB unless changed; for tests).
    void setTimeouts(double base, double max, double perMB);
    // The request's idle limit (60 s unless changed; for tests).
    void setIdleTimeout(std::chrono::milliseconds idle);

    // The deadline for a file of the given size, with the default parameters; logs one line.
    static double calculateTimeout(qint64 bytes);
    static double calculateTimeout(qint64 bytes, double base, double max, double perMB);
    // The form's fields before the file, in order: model, response_format ("json"), language
    // (left out when the service is to detect it), languages[] (one per language), prompt (left
    // out when empty), keywords[] (one per keyword).
    static QList<QPair<QByteArray, QByteArray>> formFields(const TranscriptionOptions& options);
    // The multipart form body: the fields of formFields, then the file. Characters of fileName and
    // contentType that could break the part's header line (double quote, backslash, CR, LF) are
    // percent-encoded; anything else is inserted verbatim.
    static QByteArray multipartBody(const QString& boundary, const QString& fileName, const QString& contentType,
                                    const QByteArray& audio,
                                    const TranscriptionOptions& options = TranscriptionOptions::standard());
    // The same body without the audio: what comes before it and what comes after it.
    static std::pair<QByteArray, QByteArray>
    multipartFrame(const QString& boundary, const QString& fileName, const QString& contentType,
                   const TranscriptionOptions& options = TranscriptionOptions::standard());
    // The content type for a file by its extension, compared in lower case.
    static QString contentTypeFor(const QString& path);
    // Reads an answer of the service to a request for model: the text, or what went wrong.
    // A 200 answer declared as JSON (or a plain-text body that is a JSON object) must carry a
    // string "text"; its usage.seconds, when usage.type is "duration", is the audio's length.
    // Any other 200 answer is the plain text some compatible servers send. An error answer is
    // shown by its JSON error.message, or else by a short excerpt of its body; a 429 whose
    // error is "insufficient_quota" is a billing problem, not a rate limit, and says so; a 404
    // "model_not_found", or a 400 saying the model is deprecated or shut down, is modelNotFound.
    static Result interpretResponse(int status, const QByteArray& body, const QByteArray& contentTypeHeader,
                                    const QString& model = QString());
    // The beginning of an answer's text for a message: tags of an HTML page removed, runs of
    // white space and control characters made one space, at most kExcerptChars characters
    // (an ellipsis marks a cut). Nothing when the bytes are not UTF-8.
    static std::optional<QString> excerpt(const QByteArray& body, const QByteArray& contentTypeHeader);
    // The request URL for a base address (base + kPath), or a description of why the base
    // address is refused: not an http(s) URL, or plain http to a host that is not loopback.
    static Expected<QString, QString> endpointFor(const QString& baseAddress);
    // Percent-encodes the characters that may not appear inside a quoted header parameter.
    static QString headerSafe(const QString& text);

private:
    mutable std::mutex m_addressMutex;
    QString m_serviceAddress;
    void start(const QString& audioPath, std::shared_ptr<UniqueFd> file, std::function<void(Result)> done,
               TranscriptionOptions options);

    std::atomic<bool> m_busy{false};
    std::atomic<double> m_baseTimeout{45.0};
    std::atomic<double> m_maxTimeout{180.0};
    std::atomic<double> m_timeoutPerMB{15.0};
    std::atomic<qint64> m_idleTimeoutMs{kIdleTimeout.count()};
    QThread m_thread;
    transcription_detail::Worker* m_worker = nullptr;
};

} // namespace dictra
