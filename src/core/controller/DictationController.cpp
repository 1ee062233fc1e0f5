#include "DictationController.h"

#include "core/DebugLog.h"
#include "core/Graphemes.h"
#include "core/Preferences.h"

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>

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

// A WAV file with at least one sample after its header.
bool hasAudio(const QString& wavPath)
{
    return QFileInfo(wavPath).size() > 44;
}

RecordingError recordingErrorFor(const TranscriptionFailure& failure)
{
    if (!failure.error)
        return RecordingError::transcriptionFailed(failure.description);
    const TranscriptionError& e = *failure.error;
    switch (e.kind()) {
    case TranscriptionError::Kind::networkError:
        return RecordingError::networkError(e.message());
    case TranscriptionError::Kind::timeout:
        return RecordingError::transcriptionTimeout();
    case TranscriptionError::Kind::invalidAPIKey:
        return RecordingError::invalidAPIKey();
    case TranscriptionError::Kind::noAPIKey:
        return RecordingError::noAPIKey();
    case TranscriptionError::Kind::emptyTranscription:
        return RecordingError::emptyTranscription();
    case TranscriptionError::Kind::serverError:
    case TranscriptionError::Kind::alreadyInProgress:
    case TranscriptionError::Kind::invalidResponse:
    case TranscriptionError::Kind::fileNotFound:
        break;
    }
    return RecordingError::transcriptionFailed(e.errorDescription());
}

} // namespace

DictationController::DictationController(AppStateManager& state, Ports ports, QObject* parent)
    : QObject(parent), m_state(state), m_ports(ports), m_maxLength(new QTimer(this))
{
    m_maxLength->setSingleShot(true);
    connect(m_maxLength, &QTimer::timeout, this, &DictationController::reachedMaximumLength);
    connect(&m_ports.output, &TextOutputPort::delivered, this, &DictationController::textDelivered);
}

std::chrono::minutes DictationController::maximumLengthFromPreferences()
{
    bool ok = false;
    const int stored = prefs::readText(QString::fromLatin1(kMaxLengthKey)).value_or(QString()).toInt(&ok);
    return std::chrono::minutes(ok && stored >= 1 ? std::min(stored, kMaxMaxMinutes) : kDefaultMaxMinutes);
}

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

    if (m_state.state().isError())
        setAsideFailedDictation();
    if (m_state.state().kind() != AppState::Kind::idle) {
        printTrace(QStringLiteral("[DictraDesk] Cannot start recording - state doesn't allow it"));
        return;
    }
    if (!m_ports.recorder.microphoneAuthorized()) {
        printTrace(QStringLiteral("[DictraDesk] ERROR: No microphone permission"));
        m_state.setState(AppState::error(RecordingError::microphonePermissionDenied()));
        return;
    }
    switch (m_ports.keys.keyState()) {
    case ApiKeyPort::KeyState::present:
        break;
    case ApiKeyPort::KeyState::absent:
        m_state.setState(AppState::error(RecordingError::noAPIKey()));
        promptForKey();
        return;
    case ApiKeyPort::KeyState::keyringLocked:
        // The key may be there: no key prompt, ask the keyring to unlock instead.
        m_state.setState(AppState::error(RecordingError::keyringLocked()));
        m_ports.keys.requestUnlock();
        return;
    case ApiKeyPort::KeyState::noKeyring:
        m_state.setState(AppState::error(RecordingError::keyringUnavailable()));
        return;
    }

    auto started = m_ports.recorder.startRecording();
    if (!started) {
        printTrace(QStringLiteral("[DictraDesk] ERROR starting recording: ") + started.error());
        m_state.setState(AppState::error(RecordingError::recordingFailed(started.error())));
        return;
    }
    printTrace(QStringLiteral("[DictraDesk] Recording started, saving to: ") + started.value());
    m_recordingPath = started.value();
    m_state.startRecording();
    m_ports.transcriber.prepareConnection();
    m_maxLength->start(m_maxLengthOverride ? *m_maxLengthOverride
                                           : std::chrono::milliseconds(maximumLengthFromPreferences()));
}

bool DictationController::setAsideFailedDictation()
{
    const std::optional<QString> url = m_state.currentRecordingURL();
    if (!url || UnsentDictations::audioFileOf(*url).isEmpty())
        return false;
    logToFile(QStringLiteral("[AppDelegate] Keeping the failed dictation as unsent: ") + fileName(*url));
    m_unsent.add(*url, m_state.state().recordingError()->errorDescription());
    m_state.discard();
    return true;
}

void DictationController::hotkeyPressed(bool toggleMode)
{
    if (toggleMode && m_state.state().kind() == AppState::Kind::recording)
        stopRecording();
    else
        startRecording();
}

void DictationController::hotkeyReleased()
{
    stopRecording();
}

void DictationController::reachedMaximumLength()
{
    if (m_state.state().kind() != AppState::Kind::recording)
        return;
    const qint64 minutes = std::chrono::duration_cast<std::chrono::minutes>(
                               m_maxLengthOverride ? *m_maxLengthOverride : maximumLengthFromPreferences())
                               .count();
    logToFile(QStringLiteral("[AppDelegate] Recording reached its maximum length"));
    raiseNotice(minutes >= 1 ? tr("The recording reached its limit of %n minute(s) and was sent", nullptr, int(minutes))
                             : tr("The recording reached its maximum length and was sent"));
    stopRecording();
}

void DictationController::captureStalled()
{
    if (m_state.state().kind() != AppState::Kind::recording)
        return;
    logToFile(QStringLiteral("[AppDelegate] The microphone stopped sending audio; ending the recording"));
    stopRecording();
}

void DictationController::inputDeviceMissing(const QString& chosenId)
{
    if (m_toldMissing.contains(chosenId))
        return;
    m_toldMissing.insert(chosenId);
    raiseNotice(tr("Your chosen microphone is not connected; recording from the default microphone"));
}

void DictationController::raiseNotice(const QString& text)
{
    printTrace(QStringLiteral("Notice: ") + text);
    m_state.setNotice(text);
    emit notice(text);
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

    m_maxLength->stop();
    auto stopped = m_ports.recorder.stopRecording();
    if (!stopped) {
        printTrace(QStringLiteral("[DictraDesk] ERROR stopping recording: ") + stopped.error());
        // What was captured before the failure stays for Retry.
        if (hasAudio(m_recordingPath)) {
            m_state.setCurrentRecordingURL(m_recordingPath);
            m_state.setState(AppState::error(RecordingError::recordingInterrupted(stopped.error())));
            return;
        }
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
    m_maxLength->stop();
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
    if (m_transcribing) {
        // An unsent dictation is on its way; this one follows it, before any other.
        m_liveNext = audioURL;
        return;
    }
    m_transcribing = true;
    QThreadPool::globalInstance()->start([this, audioURL] { runTranscription(audioURL, true); });
}

void DictationController::sendUnsent(const QString& wavPath)
{
    const UnsentDictation* entry = m_unsent.find(wavPath);
    if (!entry || entry->sending)
        return;
    if (UnsentDictations::audioFileOf(wavPath).isEmpty()) {
        m_unsent.remove(wavPath);
        return;
    }
    logToFile(QStringLiteral("[AppDelegate] Sending an unsent dictation: ") + fileName(wavPath));
    m_unsent.setSending(wavPath, true);
    m_sendQueue.append(wavPath);
    startNextTranscription();
}

void DictationController::discardUnsent(const QString& wavPath)
{
    const UnsentDictation* entry = m_unsent.find(wavPath);
    if (!entry || entry->sending)
        return;
    QFile::remove(wavPath);
    QFile::remove(compressedTwin(wavPath));
    logToFile(QStringLiteral("[AppDelegate] Discarded an unsent dictation: ") + fileName(wavPath));
    m_unsent.remove(wavPath);
}

void DictationController::startNextTranscription()
{
    if (m_transcribing)
        return;
    if (m_liveNext) {
        const QString next = *m_liveNext;
        m_liveNext.reset();
        m_transcribing = true;
        QThreadPool::globalInstance()->start([this, next] { runTranscription(next, true); });
        return;
    }
    if (m_sendQueue.isEmpty())
        return;
    const QString next = m_sendQueue.takeFirst();
    m_transcribing = true;
    QThreadPool::globalInstance()->start([this, next] { runTranscription(next, false); });
}

void DictationController::runTranscription(const QString& wavPath, bool live)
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

    if (!live) {
        m_ports.transcriber.transcribe(toSend, [this, wavPath, toSend](TranscriberPort::Result result) {
            if (result)
                QFile::remove(toSend);
            QMetaObject::invokeMethod(
                this, [this, wavPath, result] { finishUnsent(wavPath, result); }, Qt::QueuedConnection);
        });
        return;
    }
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
    m_transcribing = false;
    if (m_state.state().kind() == AppState::Kind::transcribing) {
        m_state.setLastTranscription(text);
        m_state.setState(AppState::idle());
    }
    m_ports.history.addEntry(text);
    insertText(text);
    emit transcriptionSettled();
    startNextTranscription();
}

void DictationController::finishFailure(const TranscriptionFailure& failure)
{
    m_transcribing = false;
    if (m_state.state().kind() == AppState::Kind::transcribing)
        m_state.setState(AppState::error(recordingErrorFor(failure)));
    if (failure.error && failure.error->kind() == TranscriptionError::Kind::noAPIKey)
        promptForKey();
    emit transcriptionSettled();
    startNextTranscription();
}

void DictationController::finishUnsent(const QString& wavPath, const TranscriberPort::Result& result)
{
    m_transcribing = false;
    if (result) {
        const QString text = result.value();
        QFile::remove(wavPath);
        m_unsent.remove(wavPath);
        m_ports.history.addEntry(text);
        // Our own window has the focus now: the text waits on the clipboard instead of a paste.
        const bool copied = m_ports.output.copyText(text);
        logToFile(QStringLiteral("[AppDelegate] Unsent dictation transcribed: ") + fileName(wavPath));
        raiseNotice(copied ? tr("An unsent dictation was transcribed and copied to the clipboard")
                           : tr("An unsent dictation was transcribed; it is in the history"));
    } else {
        const RecordingError error = recordingErrorFor(result.error());
        logToFile(QStringLiteral("[AppDelegate] Unsent dictation failed again: ") + error.errorDescription());
        m_unsent.setFailed(wavPath, error.errorDescription());
        if (error.kind() == RecordingError::Kind::noAPIKey)
            promptForKey();
    }
    emit transcriptionSettled();
    startNextTranscription();
}

void DictationController::insertText(const QString& text)
{
    m_ports.output.deliverText(text);
}

void DictationController::textDelivered(const OutputResult& result)
{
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
    emit addAPIKeyPromptRequested();
}

} // namespace dictra
