#include "DictationController.h"

#include "core/DebugLog.h"
#include "core/Graphemes.h"

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

namespace dictra {
namespace {

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

DictationController::DictationController(AppStateManager& state, Ports ports, QObject* parent)
    : QObject(parent), m_state(state), m_ports(ports)
{}

QString DictationController::compressedTwin(const QString& wavPath)
{
    const QFileInfo info(wavPath);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".m4a");
}

void DictationController::startRecording()
{
    printTrace(QStringLiteral("[DictraDesk] startRecording() called"));
    printTrace(QStringLiteral("[DictraDesk] - canStartRecording: ") + boolText(m_state.canStartRecording()));
    printTrace(QStringLiteral("[DictraDesk] - current state: ") + m_state.state().traceName());

    if (m_state.state().kind() != AppState::Kind::idle) {
        printTrace(QStringLiteral("[DictraDesk] Cannot start recording - state doesn't allow it"));
        return;
    }
    if (!m_ports.recorder.microphoneAuthorized()) {
        printTrace(QStringLiteral("[DictraDesk] ERROR: No microphone permission"));
        m_state.setState(AppState::error(RecordingError::microphonePermissionDenied()));
        return;
    }
    if (!m_ports.keys.hasKey()) {
        m_state.setState(AppState::error(RecordingError::noAPIKey()));
        promptForKey();
        return;
    }

    auto started = m_ports.recorder.startRecording();
    if (!started) {
        printTrace(QStringLiteral("[DictraDesk] ERROR starting recording: ") + started.error());
        m_state.setState(AppState::error(RecordingError::recordingFailed(started.error())));
        return;
    }
    printTrace(QStringLiteral("[DictraDesk] Recording started, saving to: ") + started.value());
    m_state.startRecording();
}

void DictationController::stopRecording()
{
    printTrace(QStringLiteral("[DictraDesk] stopRecording() called"));
    printTrace(QStringLiteral("[DictraDesk] - canStopRecording: ") + boolText(m_state.canStopRecording()));
    printTrace(QStringLiteral("[DictraDesk] - current state: ") + m_state.state().traceName());

    if (m_state.state().kind() != AppState::Kind::recording) {
        printTrace(QStringLiteral("[DictraDesk] Cannot stop recording - not currently recording"));
        return;
    }

    auto stopped = m_ports.recorder.stopRecording();
    if (!stopped) {
        printTrace(QStringLiteral("[DictraDesk] ERROR stopping recording: ") + stopped.error());
        m_state.setState(AppState::error(RecordingError::recordingFailed(stopped.error())));
        return;
    }
    const QString wav = stopped.value();
    printTrace(QStringLiteral("[DictraDesk] Recording stopped, file at: ") + wav);
    m_state.stopRecording(wav);
    printTrace(QStringLiteral("[DictraDesk] Starting transcription..."));
    transcribe(wav);
}

void DictationController::cancelRecording()
{
    m_ports.recorder.cancelRecording();
    m_state.cancelRecording();
}

void DictationController::retryTranscription()
{
    const AppState& state = m_state.state();
    if (!state.isError() || !state.recordingError()->isRetryable())
        return;
    const std::optional<QString> url = m_state.currentRecordingURL();
    if (!url)
        return;
    m_state.retry();
    transcribe(*url);
}

void DictationController::discardRecording()
{
    if (const std::optional<QString> url = m_state.currentRecordingURL()) {
        QFile::remove(*url);
        // After a failure that followed a successful compression, the compressed twin is
        // the only audio left: a discarded dictation leaves neither file behind.
        if (m_state.state().isError())
            QFile::remove(compressedTwin(*url));
    }
    m_state.discard();
}

void DictationController::transcribe(const QString& audioURL)
{
    printTrace(QStringLiteral("[DictraDesk] transcribe() called for: ") + fileName(audioURL));
    logToFile(QStringLiteral("[AppDelegate] Starting transcription for: ") + fileName(audioURL));
    QThreadPool::globalInstance()->start([this, audioURL] { runTranscription(audioURL); });
}

void DictationController::runTranscription(const QString& wavPath)
{
    logToFile(QStringLiteral("[AppDelegate] Compressing audio to M4A..."));
    QString toSend = wavPath;
    const QString twin = compressedTwin(wavPath);
    if (!QFile::exists(wavPath) && QFile::exists(twin)) {
        // A retry after a failure that followed a successful compression: the WAV file is
        // gone and the compressed file is the audio to send.
        logToFile(QStringLiteral("[AppDelegate] Reusing compressed audio: ") + fileName(twin));
        toSend = twin;
    } else {
        auto compressed = m_ports.recorder.compressToM4A(wavPath);
        if (compressed) {
            logToFile(QStringLiteral("[AppDelegate] Compression successful: ") + fileName(compressed.value()));
            toSend = compressed.value();
        } else {
            logToFile(QStringLiteral("[AppDelegate] Compression failed, using original WAV: ") + compressed.error());
        }
    }

    printTrace(QStringLiteral("[DictraDesk] Calling transcription API..."));
    logToFile(QStringLiteral("[AppDelegate] Calling transcription API..."));

    m_ports.transcriber.transcribe(toSend, [this, toSend](TranscriberPort::Result result) {
        if (result) {
            const QString text = result.value();
            printTrace(QStringLiteral("[DictraDesk] Transcription SUCCESS: \"") + graphemePrefix(text, 50) +
                       QStringLiteral("...\""));
            logToFile(QStringLiteral("[AppDelegate] Transcription SUCCESS: ") + QString::number(graphemeCount(text)) +
                      QStringLiteral(" characters"));
            QFile::remove(toSend);
            QMetaObject::invokeMethod(
                this, [this, text] { finishSuccess(text); }, Qt::QueuedConnection);
            return;
        }
        const TranscriptionFailure failure = result.error();
        if (failure.error) {
            printTrace(QStringLiteral("[DictraDesk] Transcription ERROR: ") + failure.description);
            logToFile(QStringLiteral("[AppDelegate] Transcription ERROR: ") + failure.description);
        } else {
            printTrace(QStringLiteral("[DictraDesk] Transcription UNEXPECTED ERROR: ") + failure.description);
            logToFile(QStringLiteral("[AppDelegate] Transcription UNEXPECTED ERROR: ") + failure.description);
        }
        QMetaObject::invokeMethod(
            this, [this, failure] { finishFailure(failure); }, Qt::QueuedConnection);
    });
}

void DictationController::finishSuccess(const QString& text)
{
    if (m_state.state().kind() == AppState::Kind::transcribing) {
        m_state.setLastTranscription(text);
        m_state.setState(AppState::idle());
    }
    m_ports.history.addEntry(text);
    insertText(text);
    emit transcriptionSettled();
}

void DictationController::finishFailure(const TranscriptionFailure& failure)
{
    const bool stillTranscribing = m_state.state().kind() == AppState::Kind::transcribing;
    if (!failure.error) {
        if (stillTranscribing)
            m_state.setState(AppState::error(RecordingError::transcriptionFailed(failure.description)));
        emit transcriptionSettled();
        return;
    }

    const TranscriptionError& e = *failure.error;
    std::optional<RecordingError> mapped;
    switch (e.kind()) {
    case TranscriptionError::Kind::networkError:
        mapped = RecordingError::networkError(e.message());
        break;
    case TranscriptionError::Kind::timeout:
        mapped = RecordingError::transcriptionTimeout();
        break;
    case TranscriptionError::Kind::invalidAPIKey:
        mapped = RecordingError::invalidAPIKey();
        break;
    case TranscriptionError::Kind::noAPIKey:
        mapped = RecordingError::noAPIKey();
        break;
    case TranscriptionError::Kind::emptyTranscription:
        mapped = RecordingError::emptyTranscription();
        break;
    case TranscriptionError::Kind::serverError:
    case TranscriptionError::Kind::alreadyInProgress:
    case TranscriptionError::Kind::invalidResponse:
    case TranscriptionError::Kind::fileNotFound:
        mapped = RecordingError::transcriptionFailed(e.errorDescription());
        break;
    }
    if (stillTranscribing)
        m_state.setState(AppState::error(*mapped));
    if (e.kind() == TranscriptionError::Kind::noAPIKey)
        promptForKey();
    emit transcriptionSettled();
}

void DictationController::insertText(const QString& text)
{
    const OutputResult result = m_ports.output.insertText(text);
    switch (result.kind) {
    case OutputResult::Kind::pasted:
    case OutputResult::Kind::debounced:
        break;
    case OutputResult::Kind::copiedToClipboard:
        showNotification(result.message.isEmpty() ? QStringLiteral("Copied to clipboard") : result.message);
        break;
    case OutputResult::Kind::failed:
        showNotification(QStringLiteral("Paste failed: ") + result.message);
        break;
    }
}

void DictationController::showNotification(const QString& message)
{
    printTrace(QStringLiteral("Notification: ") + message);
    emit notification(message);
}

void DictationController::promptForKey()
{
    if (showAddAPIKeyPrompt)
        showAddAPIKeyPrompt();
}

} // namespace dictra
