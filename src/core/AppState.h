// SPDX-License-Identifier: MIT
#pragma once

#include "RecordingError.h"

#include <QObject>
#include <QString>
#include <optional>

namespace dictra {

// The state of the dictation machine: a plain value.
class AppState final {
public:
    enum class Kind { idle, recording, transcribing, error };

    static AppState idle() { return AppState(Kind::idle); }
    static AppState recording() { return AppState(Kind::recording); }
    static AppState transcribing() { return AppState(Kind::transcribing); }
    static AppState error(RecordingError e) { return AppState(std::move(e)); }

    Kind kind() const { return m_kind; }
    bool isError() const { return m_kind == Kind::error; }
    // Set exactly when kind() is error.
    const std::optional<RecordingError>& recordingError() const { return m_error; }

    // "idle", "recording", "transcribing", or "error(networkError: <message>)" / "error(noAPIKey)".
    QString traceName() const;

    bool operator==(const AppState& other) const { return m_kind == other.m_kind && m_error == other.m_error; }

private:
    explicit AppState(Kind kind) : m_kind(kind) {}
    explicit AppState(RecordingError e) : m_kind(Kind::error), m_error(std::move(e)) {}

    Kind m_kind;
    std::optional<RecordingError> m_error;
};

// Holds the current state, the WAV file of the dictation being processed and the text of the
// last successful transcription. Main thread only. Each property announces its own change,
// once the new value is in place, in the order the transition makes them.
class AppStateManager final : public QObject {
    Q_OBJECT

public:
    explicit AppStateManager(QObject* parent = nullptr);

    const AppState& state() const { return m_state; }
    const std::optional<QString>& currentRecordingPath() const { return m_currentRecordingPath; }
    const std::optional<QString>& lastTranscription() const { return m_lastTranscription; }
    // A passing message for the user that no state shows (a missing microphone, a recording
    // cut at its maximum length); the pill shows it for a while. Empty when there is none.
    const QString& notice() const { return m_notice; }
    // The dictation in progress is a spoken instruction for an edit of the selected text, not
    // text to insert. Announced through stateChanged().
    bool isEditing() const { return m_editing; }
    void setEditing(bool editing);

    // Direct writes; each announces its property.
    void setState(const AppState& state);
    void setCurrentRecordingPath(const std::optional<QString>& url);
    void setLastTranscription(const std::optional<QString>& text);
    // Announces even an unchanged text: the same notice may be due again.
    void setNotice(const QString& text);

    bool canStartRecording() const { return m_state.kind() == AppState::Kind::idle; }
    bool canStopRecording() const { return m_state.kind() == AppState::Kind::recording; }

    bool startRecording();
    bool stopRecording(const QString& audioPath);
    bool cancelRecording();
    bool retry();
    bool discard();

signals:
    void stateChanged();
    void currentRecordingPathChanged();
    void lastTranscriptionChanged();
    void noticeChanged();

private:
    AppState m_state = AppState::idle();
    std::optional<QString> m_currentRecordingPath;
    std::optional<QString> m_lastTranscription;
    QString m_notice;
    bool m_editing = false;
};

} // namespace dictra
