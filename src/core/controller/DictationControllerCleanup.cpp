// SPDX-License-Identifier: MIT
// The controller's part between the transcript and its delivery: the clean-up pass in the style
// of the application the dictation was made for, its deadline, and the text kept and delivered.
#include "DictationController.h"
#include "core/LogCategories.h"

#include <QTimer>
#include <algorithm>
#include <memory>
#include <utility>

namespace dictra {

void DictationController::chooseStyle()
{
    m_pressStyle.reset();
    if (!m_ports.cleanup || !m_ports.cleanup->enabled())
        return;
    // Once, at the press: the focus moves to the pill, the history or elsewhere afterwards.
    const QStringList application = m_ports.focus ? m_ports.focus->focusedApplication() : QStringList();
    m_pressStyle = cleanup::chooseStyle(m_ports.cleanup->styles(), application);
    qCInfo(lcController).noquote() << QStringLiteral("[DictationController] Style ") +
                                          cleanup::styleKey(m_pressStyle->style) + QStringLiteral(" for ") +
                                          (application.isEmpty() ? QStringLiteral("an unnamed application")
                                                                 : application.join(QLatin1Char('/')));
}

void DictationController::finishSuccess(const QString& wavPath, const Transcript& transcript,
                                        std::optional<double> recorded, CleanupPort::Clock::time_point arrived)
{
    if (m_edit && m_ports.edit)
        return instructionArrived(transcript, recorded);
    if (!m_ports.cleanup || !m_ports.cleanup->enabled())
        return deliverTranscript(transcript, recorded, transcript.text);
    // A recording whose press chose no style (the pass was switched on meanwhile) gets the default.
    const cleanup::StyleChoice style =
        wavPath == m_styledPath ? m_style : cleanup::chooseStyle(m_ports.cleanup->styles(), {});
    const QString styleName = cleanup::styleKey(style.style);
    if (style.style == cleanup::Style::verbatim)
        return deliverTranscript(transcript, recorded, transcript.text, styleName);
    // The state stays transcribing while the text is tidied; the audio is not sent again, and
    // whatever happens the transcript is delivered, at the latest at the pass's deadline.
    qCInfo(lcController).noquote() << QStringLiteral("[AppDelegate] Tidying the transcript");
    // The first of the pass's answer and the deadline settles the dictation; the other is dropped.
    // The deadline is kept here too, so that a pass that cannot keep it (its thread held up)
    // still never holds the text back.
    auto settled = std::make_shared<bool>(false);
    const auto settle = [this, transcript, recorded, settled, styleName](const CleanupPort::Result& tidied) {
        if (std::exchange(*settled, true))
            return;
        if (tidied)
            return deliverTranscript(transcript, recorded, tidied.value(), styleName);
        qCInfo(lcController).noquote() << QStringLiteral("[AppDelegate] Transcript delivered untidied: ") +
                                              tidied.error();
        deliverTranscript(transcript, recorded, transcript.text);
        raiseNotice(tr("Your dictation could not be tidied; it was inserted as spoken"));
    };
    m_ports.cleanup->cleanUp(transcript.text, style, arrived, [this, settle](CleanupPort::Result tidied) {
        QMetaObject::invokeMethod(
            this, [settle, tidied] { settle(tidied); }, Qt::QueuedConnection);
    });
    // A little after the pass's own deadline, which normally reports first.
    constexpr std::chrono::milliseconds kGrace{50};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(arrived + m_ports.cleanup->deadline() +
                                                                            kGrace - CleanupPort::Clock::now());
    QTimer::singleShot(std::max(left, std::chrono::milliseconds(0)), this,
                       [settle] { settle(unexpected(QStringLiteral("No answer before the deadline"))); });
}

void DictationController::deliverTranscript(const Transcript& transcript, std::optional<double> recorded,
                                            const QString& tidied, const QString& style)
{
    m_transcribing = false;
    const QString text = finalText(tidied);
    if (m_state.state().kind() == AppState::Kind::transcribing) {
        m_state.setLastTranscription(text);
        m_state.setState(AppState::idle());
    }
    const std::optional<double> seconds = transcript.audioSeconds ? transcript.audioSeconds : recorded;
    const QString original = text == transcript.text ? QString() : transcript.text;
    if (style.isEmpty())
        m_ports.history.addEntry(text, seconds, transcript.model, original);
    else
        m_ports.history.addEntryInStyle(text, seconds, transcript.model, original, style);
    insertText(text);
    emit transcriptionSettled();
    startNextTranscription();
}

} // namespace dictra
