// SPDX-License-Identifier: MIT
// The controller's edits: a recording that is an instruction for the text selected in the
// focused application. The selection is read while the instruction is transcribed; both go to
// the chat model in one request, and its result replaces the selection by the usual paste.
#include "DictationController.h"
#include "core/Graphemes.h"
#include "core/LogCategories.h"

#include <QTimer>
#include <memory>
#include <utility>

namespace dictra {

void DictationController::editHotkeyPressed(bool toggleMode)
{
    if (!m_ports.edit)
        return;
    if (toggleMode && m_state.state().kind() == AppState::Kind::recording) {
        // The second press ends the instruction; a dictation is the dictation hotkey's to end.
        if (m_state.isEditing())
            stopRecording();
        return;
    }
    if (m_recorderPhase != RecorderPhase::idle)
        return;
    qCInfo(lcController).noquote() << QStringLiteral("[DictationController] Recording an instruction for an edit");
    m_editRequested = true;
    startRecording();
    if (m_recorderPhase == RecorderPhase::idle)
        m_editRequested = false; // refused (no key, no microphone, busy)
}

void DictationController::editHotkeyReleased()
{
    stopRecording();
}

void DictationController::selectionRead(const QString& text, bool found)
{
    if (!m_edit || m_edit->selectionKnown)
        return;
    m_edit->selectionKnown = true;
    if (found)
        m_edit->selection = text;
    qCInfo(lcController).noquote()
        << (found ? QStringLiteral("[DictationController] Selection read: %1 characters").arg(graphemeCount(text))
                  : QStringLiteral("[DictationController] Nothing selected; the result "
                                   "goes in at the cursor"));
    sendEdit();
}

void DictationController::instructionArrived(const Transcript& transcript, std::optional<double> recorded)
{
    m_edit->instruction = transcript;
    m_edit->recorded = recorded;
    sendEdit();
}

void DictationController::sendEdit()
{
    if (!m_edit || !m_edit->instruction || !m_edit->selectionKnown || m_edit->sent)
        return;
    m_edit->sent = true;
    const QString instruction = m_edit->instruction->text.trimmed();
    const std::optional<QString> selection = m_edit->selection;
    // The first of the port's answer and the deadline settles the edit; the other is dropped.
    auto settled = std::make_shared<bool>(false);
    const auto settle = [this, settled](const EditPort::Result& result) {
        if (!std::exchange(*settled, true))
            finishEdit(result);
    };
    const auto started = EditPort::Clock::now();
    m_ports.edit->edit(instruction, selection, started, [this, settle](EditPort::Result result) {
        QMetaObject::invokeMethod(
            this, [settle, result] { settle(result); }, Qt::QueuedConnection);
    });
    constexpr std::chrono::milliseconds kGrace{50};
    QTimer::singleShot(m_ports.edit->deadlineFor(selection) + kGrace, this, [settle] {
        settle(unexpected(
            EditPort::Failure{EditPort::Failure::Kind::deadline, QStringLiteral("No answer before the deadline"), {}}));
    });
}

void DictationController::finishEdit(const EditPort::Result& result)
{
    if (!m_edit)
        return;
    const PendingEdit edit = *std::exchange(m_edit, std::nullopt);
    m_transcribing = false;
    const bool shown = m_state.state().kind() == AppState::Kind::transcribing;
    m_state.setEditing(false);
    EditRecord record{edit.instruction->text.trimmed(),
                      edit.selection.value_or(QString()),
                      {},
                      edit.instruction->audioSeconds ? edit.instruction->audioSeconds : edit.recorded,
                      edit.instruction->model};
    if (result) {
        record.result = result.value();
        qCInfo(lcController).noquote()
            << QStringLiteral("[DictationController] Edit done: %1 characters").arg(graphemeCount(record.result));
        if (shown) {
            m_state.setLastTranscription(record.result);
            m_state.setState(AppState::idle());
        }
        m_ports.history.addEditEntry(record);
        m_ports.output.deliverReplacement(record.result);
    } else {
        const EditPort::Failure& failure = result.error();
        qCInfo(lcController).noquote() << QStringLiteral("[DictationController] Edit not made: ") + failure.description;
        // A refused answer is kept for the user to copy by hand; nothing is replaced.
        if (!failure.answer.trimmed().isEmpty()) {
            record.result = failure.answer.trimmed();
            m_ports.history.addEditEntry(record);
        }
        QString why;
        switch (failure.kind) {
        case EditPort::Failure::Kind::empty:
            why = tr("Nothing was replaced: the answer was empty");
            break;
        case EditPort::Failure::Kind::tooLong:
            why = tr("Nothing was replaced: the answer was far too long; it is in the history");
            break;
        case EditPort::Failure::Kind::markers:
            why = tr("Nothing was replaced: the answer held the request's markers; it is in the history");
            break;
        case EditPort::Failure::Kind::selectionTooLong:
            why = tr("Nothing was replaced: the selection is too long to edit");
            break;
        case EditPort::Failure::Kind::deadline:
            why = tr("Nothing was replaced: the chat service did not answer in time");
            break;
        case EditPort::Failure::Kind::failed:
            why = tr("Nothing was replaced: the chat service could not be reached or failed");
            break;
        }
        // The pill says why until the next start or its Discard; the instruction's audio is gone
        // (it was transcribed), so there is nothing to retry.
        if (shown) {
            m_state.setCurrentRecordingPath(std::nullopt);
            m_state.setState(AppState::error(RecordingError::editNotApplied(why)));
        }
        raiseNotice(why);
    }
    emit transcriptionSettled();
    startNextTranscription();
}

void DictationController::endEdit()
{
    m_editRequested = false;
    m_edit.reset();
    m_state.setEditing(false);
}

} // namespace dictra
