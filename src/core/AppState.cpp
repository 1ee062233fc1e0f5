// SPDX-License-Identifier: MIT
#include "AppState.h"

#include <utility>

namespace dictra {

// Names a state for the trace and moves a dictation between idle, recording, transcribing and
// error. Each transition first tests the current state and, if it does not fit, returns false
// without a change or a signal. Otherwise it calls the setters one by one; directly connected
// slots run between those steps and can see a half-finished transition, so the order of the steps
// matters.
QString AppState::traceName() const
{
    switch (m_kind) {
    case Kind::idle:
        return QStringLiteral("idle");
    case Kind::recording:
        return QStringLiteral("recording");
    case Kind::transcribing:
        return QStringLiteral("transcribing");
    case Kind::error:
        break;
    }
    QString inner = m_error->caseName();
    if (m_error->hasMessage())
        inner += QStringLiteral(": ") + m_error->message();
    return QStringLiteral("error(") + inner + QLatin1Char(')');
}

AppStateManager::AppStateManager(QObject* parent) : QObject(parent) {}

void AppStateManager::setState(const AppState& state)
{
    m_state = state;
    emit stateChanged();
}

void AppStateManager::setCurrentRecordingPath(const std::optional<QString>& url)
{
    m_currentRecordingPath = url;
    emit currentRecordingPathChanged();
}

void AppStateManager::setLastTranscription(const std::optional<QString>& text)
{
    m_lastTranscription = text;
    emit lastTranscriptionChanged();
}

void AppStateManager::setEditing(bool editing)
{
    // Stores the flag and compares it with the old one, so setting the same value again sends no
    // signal.
    if (std::exchange(m_editing, editing) != editing)
        emit stateChanged();
}

void AppStateManager::setNotice(const QString& text)
{
    m_notice = text;
    emit noticeChanged();
}

bool AppStateManager::startRecording()
{
    if (m_state.kind() != AppState::Kind::idle)
        return false;
    setState(AppState::recording());
    setCurrentRecordingPath(std::nullopt);
    setLastTranscription(std::nullopt);
    return true;
}

bool AppStateManager::stopRecording(const QString& audioPath)
{
    if (m_state.kind() != AppState::Kind::recording)
        return false;
    // The path goes first, so a slot that reacts to transcribing already finds the file.
    setCurrentRecordingPath(audioPath);
    setState(AppState::transcribing());
    return true;
}

bool AppStateManager::cancelRecording()
{
    if (m_state.kind() != AppState::Kind::recording)
        return false;
    setState(AppState::idle());
    setCurrentRecordingPath(std::nullopt);
    return true;
}

bool AppStateManager::retry()
{
    // recordingError() holds a value only in the error state, so isError() must be tested first.
    // The path is kept, so the same recording is transcribed again.
    if (!m_state.isError() || !m_state.recordingError()->isRetryable() || !m_currentRecordingPath)
        return false;
    setState(AppState::transcribing());
    return true;
}

bool AppStateManager::discard()
{
    if (!m_state.isError())
        return false;
    setState(AppState::idle());
    setCurrentRecordingPath(std::nullopt);
    return true;
}

} // namespace dictra
