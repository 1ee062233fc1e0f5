// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <optional>

namespace dictra {

// The recorder's own failures, each with its user-facing description.
class RecorderError final {
public:
    enum class Kind {
        compressionFailed,
        permissionDenied,
        engineSetupFailed,
        recordingInProgress,
        notRecording,
        fileCreationFailed,
    };

    static RecorderError compressionFailed(QString reason) { return {Kind::compressionFailed, std::move(reason)}; }
    static RecorderError permissionDenied() { return RecorderError(Kind::permissionDenied); }
    static RecorderError engineSetupFailed() { return RecorderError(Kind::engineSetupFailed); }
    static RecorderError recordingInProgress() { return RecorderError(Kind::recordingInProgress); }
    static RecorderError notRecording() { return RecorderError(Kind::notRecording); }
    static RecorderError fileCreationFailed() { return RecorderError(Kind::fileCreationFailed); }
    // With the system's reason ("No space left on device"), shown after the description.
    static RecorderError fileCreationFailed(QString reason) { return {Kind::fileCreationFailed, std::move(reason)}; }

    Kind kind() const { return m_kind; }
    // The reason carried by compressionFailed and fileCreationFailed; empty for the other cases.
    const QString& reason() const { return m_reason; }
    QString errorDescription() const;

    bool operator==(const RecorderError& other) const = default;

private:
    explicit RecorderError(Kind kind) : m_kind(kind) {}
    RecorderError(Kind kind, QString reason) : m_kind(kind), m_reason(std::move(reason)) {}

    Kind m_kind;
    QString m_reason;
};

// What a failed recorder operation returns: one of the recorder's own errors, or an error of
// the audio system, the file system or FFmpeg passed through with its own description.
// `description` is always the text to show.
struct RecorderFailure {
    std::optional<RecorderError> error;
    QString description;

    RecorderFailure(RecorderError e) : error(e), description(e.errorDescription()) {}
    static RecorderFailure platform(QString text) { return RecorderFailure(std::move(text)); }

    bool is(RecorderError::Kind kind) const { return error && error->kind() == kind; }
    const QString& errorDescription() const { return description; }

private:
    explicit RecorderFailure(QString text) : description(std::move(text)) {}
};

} // namespace dictra
