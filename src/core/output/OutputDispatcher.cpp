// SPDX-License-Identifier: MIT
#include "core/output/OutputDispatcher.h"

#include "core/LogCategories.h"
#include "core/output/PasteChords.h"
#include "core/output/PasteText.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/injection/KeystrokeInjector.h"
#include "platform/injection/PasteTimings.h"

#include <QLoggingCategory>
#include <cstdlib>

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
    // Precise: a coarse timer may end 5 % early, which for the limits here is a fetch missed.
    for (QTimer* timer : {&m_snapshotWait, &m_graceTimer, &m_readLimitTimer}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    m_snapshotWait.setInterval(kDefaultSnapshotWait);
    m_graceTimer.setInterval(kDefaultRestoreDelay);
    m_readLimitTimer.setInterval(kDefaultReadLimit);
    connect(&m_snapshotWait, &QTimer::timeout, this, &OutputDispatcher::snapshotTooSlow);
    connect(&m_graceTimer, &QTimer::timeout, this, &OutputDispatcher::restoreNow);
    connect(&m_readLimitTimer, &QTimer::timeout, this, &OutputDispatcher::noFetchInTime);
    m_selectionTimer.setTimerType(Qt::PreciseTimer);
    m_selectionTimer.setInterval(kSelectionPoll);
    connect(&m_selectionTimer, &QTimer::timeout, this, &OutputDispatcher::watchSelection);
    m_clipboard.setReadListener([this](quint64 reader) { textFetched(reader); });
    m_clipboard.setSnapshotSettledListener([this] { snapshotSettled(); });
}

OutputDispatcher::~OutputDispatcher()
{
    m_clipboard.setReadListener({});
    m_clipboard.setSnapshotSettledListener({});
}

void OutputDispatcher::prepareForDelivery()
{
    if (!m_restoreClipboard || !m_clipboard.supportsSnapshots() || readingSelection())
        return;
    // A paste under way still needs its text on the clipboard, and its own snapshot for the
    // restore after it: the new snapshot is taken when the paste is over.
    if (m_pasting) {
        m_prepareAfterPaste = true;
        return;
    }
    // A restore still pending belongs to the previous paste: its content is what the new
    // snapshot should find, so it goes back first; but not before the target has fetched
    // the pasted text (then the new snapshot waits for the restore).
    if (restorePending()) {
        if (m_clipboard.reportsReads() && m_fetches == 0) {
            m_prepareAfterRestore = true;
            return;
        }
        m_prepareAfterRestore = false;
        restoreNow();
    }
    m_clipboard.takeSnapshot();
}

void OutputDispatcher::insertText(const QString& text, bool restoreAlways)
{
    if (m_pasting || readingSelection()) {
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
    const bool restore = paste && (restoreAlways || m_restoreClipboard) && m_clipboard.supportsSnapshots();
    // The previous paste's restore is still to come: the clipboard still holds our text, and the
    // snapshot the earlier content, which now comes back after this paste instead.
    cancelPendingRestore();
    m_prepareAfterRestore = false;
    if (!restore)
        m_clipboard.dropSnapshot();
    else if (restoreAlways)
        m_clipboard.takeSnapshot(); // none may have been taken at the recording's start
    m_restoreSkipped = false;

    // The copy of the earlier content is read from its owner before our text takes its place:
    // read afterwards, it would be our own text.
    if (restore && !m_clipboard.snapshotSettled()) {
        qCDebug(lcOutput) << "The paste waits for the clipboard's copy";
        m_pasting = true;
        m_pendingText = safeText;
        m_snapshotWait.start();
        return;
    }
    writeAndPaste(safeText, paste, restore);
}

void OutputDispatcher::snapshotSettled()
{
    if (m_selection == SelectionPhase::snapshot)
        return selectionSnapshotSettled();
    if (!m_snapshotWait.isActive() || !m_clipboard.snapshotSettled())
        return;
    m_snapshotWait.stop();
    writeAndPaste(std::exchange(m_pendingText, {}), true, true);
}

void OutputDispatcher::snapshotTooSlow()
{
    if (m_selection == SelectionPhase::snapshot) {
        qCWarning(lcOutput) << "The clipboard could not be copied in time; the selection is not read";
        m_clipboard.dropSnapshot();
        return endSelection({}, false);
    }
    qCWarning(lcOutput) << "The clipboard could not be copied within" << m_snapshotWait.interval()
                        << "ms; pasting without bringing it back afterwards";
    m_clipboard.dropSnapshot();
    m_restoreSkipped = true;
    writeAndPaste(std::exchange(m_pendingText, {}), true, false);
}

void OutputDispatcher::writeAndPaste(const QString& text, bool paste, bool restore)
{
    m_earlyReaders.clear();
    m_collectEarlyReaders = restore;
    if (!(restore ? m_clipboard.setTransientText(text) : m_clipboard.setText(text))) {
        m_clipboard.dropSnapshot();
        endDelivery({OutputResult::Kind::failed, QStringLiteral("Could not write to clipboard")});
        return;
    }
    // Without anything that can post keystrokes there is nothing to wait for.
    if (!paste) {
        endDelivery({OutputResult::Kind::copiedToClipboard, {}});
        return;
    }

    // The focused application gets a moment to see the new clipboard owner.
    m_pasting = true;
    m_restoreAfter = restore;
    m_schedule(pastetimings::kPauseBeforePaste, [this] { beginPaste(); });
}

void OutputDispatcher::beginPaste()
{
    // Fetches from here on answer the keystroke; earlier ones were clipboard managers.
    m_collectEarlyReaders = false;
    m_watchFetches = m_restoreAfter;
    m_fetches = 0;
    m_sinceKeystroke.start();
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
    if (!posted) {
        m_watchFetches = false;
        m_clipboard.dropSnapshot();
    } else if (m_restoreAfter) {
        if (!m_clipboard.reportsReads())
            m_graceTimer.start(); // nothing tells when the target has fetched the text
        else if (m_fetches > 0)
            m_graceTimer.start();
        else
            m_readLimitTimer.start();
    }
    if (!posted) {
        endDelivery({OutputResult::Kind::copiedToClipboard,
                     QStringLiteral("The paste keystroke could not be posted; the text is on the clipboard")});
        return;
    }
    OutputResult result{OutputResult::Kind::pasted, {}};
    result.restoreSkipped = std::exchange(m_restoreSkipped, false);
    endDelivery(result);
}

void OutputDispatcher::endDelivery(const OutputResult& result)
{
    m_pasting = false;
    // A recording that started during the paste gets its snapshot now (after the restore).
    if (std::exchange(m_prepareAfterPaste, false))
        prepareForDelivery();
    emit delivered(result);
}

void OutputDispatcher::textFetched(quint64 reader)
{
    // A client that fetched the text before the keystroke is a clipboard manager: its later
    // fetches are no paste either.
    if (m_collectEarlyReaders && reader != 0)
        m_earlyReaders.insert(reader);
    if (!m_watchFetches)
        return;
    if (reader != 0 && m_earlyReaders.contains(reader)) {
        qCDebug(lcOutput) << "A clipboard manager fetched the pasted text again; that does not count";
        return;
    }
    ++m_fetches;
    if (m_fetches == 1)
        qCDebug(lcOutput) << "The pasted text was fetched" << m_sinceKeystroke.elapsed() << "ms after the keystroke";
    m_readLimitTimer.stop();
    // Until the keystroke is over, finishPaste() starts the grace.
    if (!m_pasting && m_sinceKeystroke.elapsed() < kRestoreAtLatest.count())
        m_graceTimer.start();
}

void OutputDispatcher::noFetchInTime()
{
    qCInfo(lcOutput) << "No application fetched the pasted text within" << m_readLimitTimer.interval()
                     << "ms; bringing the earlier clipboard back now";
    restoreNow();
}

void OutputDispatcher::restoreNow()
{
    cancelPendingRestore();
    if (!m_clipboard.restoreSnapshot())
        qCInfo(lcOutput) << "Clipboard not restored (changed meanwhile, or nothing to restore)";
    if (std::exchange(m_prepareAfterRestore, false))
        m_clipboard.takeSnapshot();
}

void OutputDispatcher::cancelPendingRestore()
{
    m_graceTimer.stop();
    m_readLimitTimer.stop();
    m_watchFetches = false;
}

} // namespace dictra
