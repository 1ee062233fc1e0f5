// SPDX-License-Identifier: MIT
#include "core/output/OutputDispatcher.h"

#include "core/output/PasteChords.h"
#include "core/output/PasteText.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/injection/KeystrokeInjector.h"
#include "platform/injection/PasteTimings.h"

#include <QLoggingCategory>
#include <cstdlib>

Q_LOGGING_CATEGORY(lcOutput, "dictra.output")

namespace dictra {

namespace outputmode {

QString rawValue(OutputMode mode)
{
    switch (mode) {
    case OutputMode::paste:
        return QStringLiteral("paste");
    case OutputMode::clipboardOnly:
        return QStringLiteral("clipboard");
    }
    return QStringLiteral("paste");
}

std::optional<OutputMode> fromRawValue(const QString& raw)
{
    for (const OutputMode mode : allCases) {
        if (raw == rawValue(mode))
            return mode;
    }
    return std::nullopt;
}

} // namespace outputmode

namespace {

constexpr qint64 kDebounceMs = static_cast<qint64>(OutputDispatcher::debounceInterval * 1000);

} // namespace

OutputDispatcher::OutputDispatcher(Clipboard& clipboard, KeystrokeInjector* injector, const Clock& clock,
                                   QObject* parent)
    : QObject(parent), m_clipboard(clipboard), m_injector(injector), m_clock(clock),
      m_schedule([this](std::chrono::milliseconds pause, std::function<void()> then) {
          QTimer::singleShot(pause, this, std::move(then));
      })
{
    m_restoreTimer.setSingleShot(true);
    m_restoreTimer.setInterval(kDefaultRestoreDelay);
    QObject::connect(&m_restoreTimer, &QTimer::timeout, [this] {
        if (!m_clipboard.restoreSnapshot())
            qCInfo(lcOutput) << "Clipboard not restored (changed meanwhile, or nothing to restore)";
    });
}

void OutputDispatcher::prepareForDelivery()
{
    if (!m_restoreClipboard || !m_clipboard.supportsSnapshots())
        return;
    // A paste under way still needs its text on the clipboard, and its own snapshot for the
    // restore after it: the new snapshot is taken when the paste is over.
    if (m_pasting) {
        m_prepareAfterPaste = true;
        return;
    }
    // A restore still pending belongs to the previous paste: its content is what the new
    // snapshot should find, so it goes back first.
    if (m_restoreTimer.isActive()) {
        m_restoreTimer.stop();
        m_clipboard.restoreSnapshot();
    }
    m_clipboard.takeSnapshot();
}

void OutputDispatcher::insertText(const QString& text)
{
    if (m_pasting) {
        qCInfo(lcOutput) << "A paste is still under way; the next text counts as debounced";
        emit delivered({OutputResult::Kind::debounced, {}});
        return;
    }
    const QDateTime now = m_clock.now();
    if (m_lastPasteTime) {
        // A wall clock that was set back by more than the interval must not hold every
        // later delivery back until it has caught up again, so only the distance counts.
        const qint64 elapsedMs = m_lastPasteTime->msecsTo(now);
        if (std::llabs(elapsedMs) < kDebounceMs) {
            emit delivered({OutputResult::Kind::debounced, {}});
            return;
        }
    }
    // From here on the call counts as a delivery for the debounce, whatever its outcome.
    m_lastPasteTime = now;

    const QString safeText = pastetext::withoutControlCharacters(text);
    if (safeText.size() != text.size())
        qCInfo(lcOutput) << "Removed" << (text.size() - safeText.size()) << "control characters from the text";

    // The earlier content only comes back after a paste; a text the user pastes by hand stays.
    const bool paste = m_mode == OutputMode::paste && m_injector != nullptr && m_injector->canPost();
    const bool restore = paste && m_restoreClipboard && m_clipboard.supportsSnapshots();
    m_restoreTimer.stop();
    if (!restore)
        m_clipboard.dropSnapshot();

    if (!(restore ? m_clipboard.setTransientText(safeText) : m_clipboard.setText(safeText))) {
        m_clipboard.dropSnapshot();
        emit delivered({OutputResult::Kind::failed, QStringLiteral("Could not write to clipboard")});
        return;
    }
    // Without anything that can post keystrokes there is nothing to wait for.
    if (!paste) {
        emit delivered({OutputResult::Kind::copiedToClipboard, {}});
        return;
    }

    // The focused application gets a moment to see the new clipboard owner.
    m_pasting = true;
    m_restoreAfter = restore;
    m_schedule(pastetimings::kPauseBeforePaste, [this] { beginPaste(); });
}

void OutputDispatcher::beginPaste()
{
    const QStringList application = m_injector->focusedApplication();
    const PasteChord chord = pastechord::chordFor(m_pasteChords, application);
    qCDebug(lcOutput).noquote() << "Pasting with" << pastechord::displayName(chord) << "into"
                                << (application.isEmpty() ? QStringLiteral("an unknown application")
                                                          : application.join(QLatin1Char('/')));
    m_injector->setPasteChord(chord);
    followPaste(m_injector->beginPaste());
}

void OutputDispatcher::followPaste(const PasteStep& step)
{
    if (step.finished) {
        finishPaste(step.posted);
        return;
    }
    m_schedule(step.wait, [this] { followPaste(m_injector->continuePaste()); });
}

void OutputDispatcher::finishPaste(bool posted)
{
    m_pasting = false;
    if (!posted)
        m_clipboard.dropSnapshot();
    else if (m_restoreAfter)
        m_restoreTimer.start();
    // A recording that started during the paste gets its snapshot now (after the restore).
    if (std::exchange(m_prepareAfterPaste, false))
        prepareForDelivery();
    if (!posted) {
        emit delivered({OutputResult::Kind::copiedToClipboard,
                        QStringLiteral("The paste keystroke could not be posted; the text is on the clipboard")});
        return;
    }
    emit delivered({OutputResult::Kind::pasted, {}});
}

} // namespace dictra
