// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace dictra {

// A failure of the speech-to-text client, with its user-facing description.
class TranscriptionError final {
    Q_GADGET

public:
    enum class Kind {
        networkError,
        serverError,
        alreadyInProgress,
        timeout,
        invalidAPIKey,
        noAPIKey,
        invalidResponse,
        emptyTranscription,
        fileNotFound,
        // The service does not offer the model to this key: unknown, retired or not granted.
        modelNotFound,
    };
    Q_ENUM(Kind)

    static TranscriptionError networkError(QString message) { return {Kind::networkError, 0, std::move(message)}; }
    static TranscriptionError serverError(int statusCode, QString message)
    {
        return {Kind::serverError, statusCode, std::move(message)};
    }
    static TranscriptionError alreadyInProgress() { return TranscriptionError(Kind::alreadyInProgress); }
    static TranscriptionError timeout() { return TranscriptionError(Kind::timeout); }
    static TranscriptionError invalidAPIKey() { return TranscriptionError(Kind::invalidAPIKey); }
    static TranscriptionError noAPIKey() { return TranscriptionError(Kind::noAPIKey); }
    static TranscriptionError invalidResponse() { return TranscriptionError(Kind::invalidResponse); }
    static TranscriptionError emptyTranscription() { return TranscriptionError(Kind::emptyTranscription); }
    static TranscriptionError fileNotFound() { return TranscriptionError(Kind::fileNotFound); }
    static TranscriptionError modelNotFound(QString model) { return {Kind::modelNotFound, 0, std::move(model)}; }

    Kind kind() const { return m_kind; }
    // The HTTP status of serverError; 0 otherwise.
    int statusCode() const { return m_statusCode; }
    // The message of networkError and serverError, the model of modelNotFound; empty otherwise.
    const QString& message() const { return m_message; }

    QString errorDescription() const;
    // The case name as written in trace lines: "serverError".
    QString caseName() const;

    bool operator==(const TranscriptionError& other) const = default;

private:
    explicit TranscriptionError(Kind kind) : m_kind(kind) {}
    TranscriptionError(Kind kind, int statusCode, QString message)
        : m_kind(kind), m_statusCode(statusCode), m_message(std::move(message))
    {}

    Kind m_kind;
    int m_statusCode = 0;
    QString m_message;
};

// The answer of a transcription: the text, the seconds of audio the service counted (its
// usage.seconds; none when it did not say) and the model it was asked for.
struct Transcript {
    QString text;
    std::optional<double> audioSeconds;
    QString model;

    Transcript() = default;
    Transcript(QString t) : text(std::move(t)) {} // NOLINT(google-explicit-constructor)
    Transcript(QString t, std::optional<double> seconds, QString m)
        : text(std::move(t)), audioSeconds(seconds), model(std::move(m))
    {}

    bool operator==(const Transcript& other) const = default;
};

// How a transcription failed. With error empty it is a failure of the platform (transport, the
// request's idle limit, an unreadable file, an unusable service address) told by description
// alone; with error set, description is error->errorDescription().
struct TranscriptionFailure {
    std::optional<TranscriptionError> error;
    QString description;

    static TranscriptionFailure of(TranscriptionError e)
    {
        QString text = e.errorDescription();
        return {std::move(e), std::move(text)};
    }
    static TranscriptionFailure platform(QString text) { return {std::nullopt, std::move(text)}; }

    bool operator==(const TranscriptionFailure& other) const = default;
};

} // namespace dictra
