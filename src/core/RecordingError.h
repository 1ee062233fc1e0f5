// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

namespace dictra {

// The user-facing error of a failed dictation.
class RecordingError final {
    Q_GADGET

public:
    enum class Kind {
        microphonePermissionDenied,
        microphoneUnavailable,
        recordingFailed,
        recordingInterrupted, // the capture failed midway; what it recorded is kept for Retry
        transcriptionFailed,
        transcriptionTimeout,
        networkError,
        invalidAPIKey,
        noAPIKey,
        keyringLocked,      // a key may be stored, but the keyring holding it is locked
        keyringUnavailable, // no keyring service is running
        emptyTranscription,
        modelUnavailable, // the service does not offer the chosen model; its name is the message
        nothingHeard,     // the voice detector found no speech; the recording waits unsent
        editNotApplied,   // an edit replaced nothing; the message (for the user) says why
    };
    Q_ENUM(Kind)

    static RecordingError microphonePermissionDenied() { return RecordingError(Kind::microphonePermissionDenied); }
    static RecordingError microphoneUnavailable() { return RecordingError(Kind::microphoneUnavailable); }
    static RecordingError recordingFailed(QString message) { return {Kind::recordingFailed, std::move(message)}; }
    static RecordingError recordingInterrupted(QString message)
    {
        return {Kind::recordingInterrupted, std::move(message)};
    }
    static RecordingError transcriptionFailed(QString message)
    {
        return {Kind::transcriptionFailed, std::move(message)};
    }
    static RecordingError transcriptionTimeout() { return RecordingError(Kind::transcriptionTimeout); }
    static RecordingError networkError(QString message) { return {Kind::networkError, std::move(message)}; }
    static RecordingError invalidAPIKey() { return RecordingError(Kind::invalidAPIKey); }
    static RecordingError noAPIKey() { return RecordingError(Kind::noAPIKey); }
    static RecordingError keyringLocked() { return RecordingError(Kind::keyringLocked); }
    static RecordingError keyringUnavailable() { return RecordingError(Kind::keyringUnavailable); }
    static RecordingError emptyTranscription() { return RecordingError(Kind::emptyTranscription); }
    static RecordingError modelUnavailable(QString model) { return {Kind::modelUnavailable, std::move(model)}; }
    static RecordingError nothingHeard() { return RecordingError(Kind::nothingHeard); }
    static RecordingError editNotApplied(QString message) { return {Kind::editNotApplied, std::move(message)}; }

    Kind kind() const { return m_kind; }
    // The message of recordingFailed, recordingInterrupted, transcriptionFailed and networkError,
    // the model of modelUnavailable; empty otherwise.
    const QString& message() const { return m_message; }
    bool hasMessage() const;

    QString errorDescription() const;
    bool isRetryable() const;
    // The way out is another choice in Settings (the pill offers a Settings button).
    bool needsSettings() const { return m_kind == Kind::modelUnavailable; }
    // The case name as written in trace lines: "networkError".
    QString caseName() const;

    bool operator==(const RecordingError& other) const;

private:
    explicit RecordingError(Kind kind) : m_kind(kind) {}
    RecordingError(Kind kind, QString message) : m_kind(kind), m_message(std::move(message)) {}

    Kind m_kind;
    QString m_message;
};

} // namespace dictra
