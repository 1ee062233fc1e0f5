// SPDX-License-Identifier: MIT
#include "DictationController.h"

#include "core/DebugLog.h"
#include "core/DictationFiles.h"
#include "core/LogCategories.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <utility>

namespace dictra {
namespace {

// Drives a dictation from the hotkey to the transcription: it checks microphone and key, runs the
// recorder, hands the finished WAV to transcribe() and moves the AppStateManager along. The state
// kind is the guard that makes a start or stop at the wrong moment do nothing but trace. When a
// dictation fails with audio left, the recording path in the state is what retry, discard and
// setting aside work on. A timer started with each recording ends it through the same
// stopRecording() as the user does.
QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

// A WAV file with at least one sample after its header.
bool hasAudio(const QString& wavPath)
{
    // A missing file has size 0 and so counts as no audio, as does a bare header of 44 bytes.
    return QFileInfo(wavPath).size() > 44;
}

} // namespace

DictationController::DictationController(AppStateManager& state, Ports ports, QObject* parent)
    : QObject(parent), m_state(state), m_ports(ports), m_maxLength(new QTimer(this)),
      m_segments(new SegmentUploads(ports.recorder, ports.transcriber, this))
{
    m_maxLength->setSingleShot(true);
    connect(m_maxLength, &QTimer::timeout, this, &DictationController::reachedMaximumLength);
    connect(&m_ports.output, &TextOutputPort::delivered, this, &DictationController::textDelivered);
    connect(&m_ports.output, &TextOutputPort::selectionRead, this, &DictationController::selectionRead);
    connect(&m_ports.recorder, &RecorderPort::started, this, &DictationController::recorderStarted);
    connect(&m_ports.recorder, &RecorderPort::startFailed, this, &DictationController::recorderStartFailed);
    connect(&m_ports.recorder, &RecorderPort::stopped, this, &DictationController::recorderStopped);
    connect(&m_ports.recorder, &RecorderPort::stopFailed, this, &DictationController::recorderStopFailed);
    connect(&m_ports.recorder, &RecorderPort::segmentClosed, m_segments, &SegmentUploads::add);
}

QString DictationController::compressedTwin(const QString& wavPath)
{
    return DictationFiles::compressedPath(wavPath);
}

void DictationController::startRecording()
{
    qCInfo(lcTrace).noquote() << QStringLiteral("[DictraDesk] startRecording() called");
    qCInfo(lcTrace).noquote() << QStringLiteral("[DictraDesk] - canStartRecording: ") +
                                     boolText(m_state.canStartRecording());
    qCInfo(lcTrace).noquote() << QStringLiteral("[DictraDesk] - current state: ") + m_state.state().traceName();

    if (m_recorderPhase != RecorderPhase::idle) {
        qCInfo(lcTrace).noquote() << QStringLiteral("[DictraDesk] Cannot start recording - the recorder is busy");
        return;
    }
    if (m_state.state().isError()) {
        // An edit that replaced nothing has nothing to keep: its message goes with the next start.
        if (m_state.state().recordingError()->kind() == RecordingError::Kind::editNotApplied)
            m_state.discard();
        else
            setAsideFailedDictation();
        m_edit.reset(); // a failed edit's instruction is kept as an unsent dictation
    }
    if (m_state.state().kind() != AppState::Kind::idle) {
        qCInfo(lcTrace).noquote() << QStringLiteral("[DictraDesk] Cannot start recording - state doesn't allow it");
        return;
    }
    if (!m_ports.recorder.microphoneAuthorized()) {
        qCInfo(lcTrace).noquote() << QStringLiteral("[DictraDesk] ERROR: No microphone permission");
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

    m_recorderPhase = RecorderPhase::starting;
    m_stopWhenStarted = false;
    m_cancelWhenStarted = false;
    chooseStyle();
    // Before the recorder starts, so that the first samples already go to the live session.
    m_liveActive = m_live && m_live->begin();
    m_ports.recorder.startRecording();
}

void DictationController::recorderStarted(const QString& wavPath)
{
    if (m_recorderPhase != RecorderPhase::starting)
        return;
    if (m_cancelWhenStarted || m_state.state().kind() != AppState::Kind::idle) {
        // Cancelled meanwhile, or another dictation's error took the state (one left unsent).
        m_recorderPhase = RecorderPhase::idle;
        m_editRequested = false;
        endLive();
        m_ports.recorder.cancelRecording();
        return;
    }
    qCInfo(lcTrace).noquote() << QStringLiteral("[DictraDesk] Recording started, saving to: ") + wavPath;
    m_recorderPhase = RecorderPhase::recording;
    m_recordingPath = wavPath;
    // A live session has the audio already: its segments would be paid for twice.
    m_segments->begin(wavPath, m_segmentedUploads && !m_liveActive);
    if (m_pressStyle) {
        m_styledPath = wavPath;
        m_style = *std::exchange(m_pressStyle, std::nullopt);
    }
    const bool editing = std::exchange(m_editRequested, false) && m_ports.edit;
    m_state.setEditing(editing);
    m_state.startRecording();
    m_ports.transcriber.prepareConnection();
    // Verbatim asks the chat service nothing: no connection for it either.
    const bool verbatim = m_styledPath == wavPath && m_style.style == cleanup::Style::verbatim;
    if (editing)
        m_ports.edit->prepareConnection();
    else if (m_ports.cleanup && m_ports.cleanup->enabled() && !verbatim)
        m_ports.cleanup->prepareConnection();
    m_maxLength->start(m_maxLengthLimit);
    if (m_stopWhenStarted)
        stopRecording();
}

void DictationController::recorderStartFailed(const QString& description)
{
    if (m_recorderPhase != RecorderPhase::starting)
        return;
    m_recorderPhase = RecorderPhase::idle;
    m_editRequested = false;
    endLive();
    if (m_cancelWhenStarted)
        return;
    qCInfo(lcTrace).noquote() << QStringLiteral("[DictraDesk] ERROR starting recording: ") + description;
    m_state.setState(AppState::error(RecordingError::recordingFailed(description)));
}

bool DictationController::setAsideFailedDictation()
{
    const std::optional<QString> url = m_state.currentRecordingPath();
    if (!url || UnsentDictations::audioFileOf(*url).isEmpty())
        return false;
    if (!m_unsent.find(*url)) {
        qCInfo(lcController).noquote() << QStringLiteral(
                                              "[DictationController] Keeping the failed dictation as unsent: ") +
                                              fileName(*url);
        m_unsent.add(*url, m_state.state().recordingError()->errorDescription());
    }
    m_state.discard();
    return true;
}

void DictationController::hotkeyPressed(bool toggleMode)
{
    // Without toggle mode, a further press while recording goes to startRecording(), which refuses
    // it because the state is not idle.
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
    const qint64 minutes = std::chrono::duration_cast<std::chrono::minutes>(m_maxLengthLimit).count();
    qCInfo(lcController).noquote() << QStringLiteral("[DictationController] Recording reached its maximum length");
    raiseNotice(minutes >= 1 ? tr("The recording reached its limit of %n minute(s) and was sent", nullptr, int(minutes))
                             : tr("The recording reached its maximum length and was sent"));
    stopRecording();
}

void DictationController::captureStalled()
{
    if (m_state.state().kind() != AppState::Kind::recording)
        return;
    qCInfo(lcController).noquote() << QStringLiteral(
        "[DictationController] The microphone stopped sending audio; ending the recording");
    stopRecording();
}

void DictationController::inputDeviceMissing(const QString& chosenId)
{
    // One notice per chosen id, so a microphone that stays unplugged does not bring the message
    // back at every recording.
    if (m_toldMissing.contains(chosenId))
        return;
    m_toldMissing.insert(chosenId);
    raiseNotice(tr("Your chosen microphone is not connected; recording from the default microphone"));
}

void DictationController::raiseNotice(const QString& text)
{
    qCInfo(lcTrace).noquote() << QStringLiteral("Notice: ") + text;
    m_state.setNotice(text);
    emit notice(text);
}

void DictationController::stopRecording()
{
    qCInfo(lcTrace).noquote() << QStringLiteral("[DictraDesk] stopRecording() called");
    qCInfo(lcTrace).noquote() << QStringLiteral("[DictraDesk] - canStopRecording: ") +
                                     boolText(m_state.canStopRecording());
    qCInfo(lcTrace).noquote() << QStringLiteral("[DictraDesk] - current state: ") + m_state.state().traceName();

    if (m_recorderPhase == RecorderPhase::starting) {
        // Released before the microphone was open: the recording ends as soon as it has begun.
        m_stopWhenStarted = true;
        return;
    }
    if (m_state.state().kind() != AppState::Kind::recording || m_recorderPhase != RecorderPhase::recording) {
        qCInfo(lcTrace).noquote() << QStringLiteral("[DictraDesk] Cannot stop recording - not currently recording");
        return;
    }

    m_maxLength->stop();
    m_recorderPhase = RecorderPhase::stopping;
    // The spinner shows at once; the transcription starts when the recorder has closed the file.
    m_state.stopRecording(m_recordingPath);
    const bool editing = m_state.isEditing();
    if (editing)
        m_edit = PendingEdit{};
    m_ports.recorder.stopRecording();
    // The user's hands are off the hotkey now: the copy keystroke reaches the selection's
    // application as it is, while the instruction is transcribed.
    if (editing && m_edit)
        m_ports.output.readSelection();
}

void DictationController::recorderStopped(const QString& wavPath, bool heardSpeech)
{
    if (m_recorderPhase != RecorderPhase::stopping)
        return;
    m_recorderPhase = RecorderPhase::idle;
    qCInfo(lcTrace).noquote() << QStringLiteral("[DictraDesk] Recording stopped, file at: ") + wavPath;
    if (m_state.currentRecordingPath() != wavPath)
        m_state.setCurrentRecordingPath(wavPath);
    if (!heardSpeech) {
        m_segments->abandon();
        // Silence is not worth paying for, and the service tends to invent text for it. The
        // detector can miss very quiet speech, so the recording waits for "Send anyway".
        qCInfo(lcController).noquote() << QStringLiteral(
                                              "[DictationController] No speech in the recording; kept as unsent: ") +
                                              fileName(wavPath);
        const RecordingError error = RecordingError::nothingHeard();
        m_unsent.add(wavPath, error.errorDescription(), UnsentDictation::Origin::nothingHeard);
        endEdit();
        m_state.setState(AppState::error(error));
        return;
    }
    qCInfo(lcTrace).noquote() << QStringLiteral("[DictraDesk] Starting transcription...");
    if (m_segments->covers(wavPath) && !m_liveActive && !m_transcribing) {
        // Cut while it was recorded: most of it is on its way, only the tail is left.
        m_transcribing = true;
        m_segments->finish(
            [this, wavPath](std::optional<Transcript> transcript) { liveFinished(wavPath, transcript); });
        return;
    }
    m_segments->abandon();
    transcribe(wavPath);
}

void DictationController::recorderStopFailed(const QString& description)
{
    if (m_recorderPhase != RecorderPhase::stopping)
        return;
    m_recorderPhase = RecorderPhase::idle;
    endLive();
    m_segments->abandon();
    if (!hasAudio(m_recordingPath))
        endEdit();
    qCInfo(lcTrace).noquote() << QStringLiteral("[DictraDesk] ERROR stopping recording: ") + description;
    // What was captured before the failure stays for Retry.
    if (hasAudio(m_recordingPath)) {
        m_state.setState(AppState::error(RecordingError::recordingInterrupted(description)));
        return;
    }
    m_state.setCurrentRecordingPath(std::nullopt);
    m_state.setState(AppState::error(RecordingError::recordingFailed(description)));
}

void DictationController::endLive()
{
    if (std::exchange(m_liveActive, false))
        m_live->cancel();
}

void DictationController::cancelRecording()
{
    if (m_recorderPhase == RecorderPhase::starting) {
        m_cancelWhenStarted = true;
        return;
    }
    if (m_recorderPhase == RecorderPhase::stopping)
        return; // the recording is already on its way to the service
    m_maxLength->stop();
    m_recorderPhase = RecorderPhase::idle;
    endLive();
    m_segments->abandon();
    endEdit();
    m_ports.recorder.cancelRecording();
    m_state.cancelRecording();
}

void DictationController::retryTranscription()
{
    const AppState& state = m_state.state();
    if (!state.isError() || !state.recordingError()->isRetryable())
        return;
    const std::optional<QString> url = m_state.currentRecordingPath();
    if (!url)
        return;
    m_state.retry();
    transcribe(*url);
}

void DictationController::discardRecording()
{
    const std::optional<QString> url = m_state.currentRecordingPath();
    if (url && m_state.state().isError() && m_unsent.find(*url)) {
        // Its audio waits in the unsent list: only the failure is dismissed.
        endEdit();
        m_state.discard();
        return;
    }
    endEdit();
    if (url) {
        // After a failure that followed a successful compression, the compressed twin is
        // the only audio left: a discarded dictation leaves none of its files behind.
        if (m_state.state().isError())
            DictationFiles::removeAll(*url);
        else
            DictationFiles::removeFile(*url);
    }
    m_state.discard();
}

} // namespace dictra
