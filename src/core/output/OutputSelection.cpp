// SPDX-License-Identifier: MIT
// The output dispatcher's reading of the focused application's selection, by its copy chord,
// with the clipboard given back afterwards.
#include "core/LogCategories.h"
#include "core/output/OutputDispatcher.h"
#include "core/output/PasteChords.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/injection/KeystrokeInjector.h"
#include "platform/injection/PasteTimings.h"

#include <QLoggingCategory>
#include <QUuid>

namespace dictra {

void OutputDispatcher::readSelection()
{
    if (m_pasting || readingSelection() || m_injector == nullptr || !m_injector->canPost()) {
        qCInfo(lcOutput) << "The selection cannot be read now (a paste under way, or no keystrokes)";
        emit selectionRead({}, false);
        return;
    }
    // The previous paste's earlier content goes back first: it is what the user's clipboard is.
    if (restorePending())
        restoreNow();
    m_selectionMarker = QStringLiteral("dictradesk-selection-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!m_clipboard.supportsSnapshots()) {
        m_textBefore = m_clipboard.text();
        m_selection = SelectionPhase::copying;
        return postCopy();
    }
    m_selection = SelectionPhase::snapshot;
    m_clipboard.takeSnapshot();
    if (m_clipboard.snapshotSettled())
        return selectionSnapshotSettled();
    m_snapshotWait.start();
}

void OutputDispatcher::selectionSnapshotSettled()
{
    if (m_selection != SelectionPhase::snapshot || !m_clipboard.snapshotSettled())
        return;
    m_snapshotWait.stop();
    m_selection = SelectionPhase::copying;
    postCopy();
}

void OutputDispatcher::postCopy()
{
    if (!m_clipboard.setTransientText(m_selectionMarker)) {
        qCWarning(lcOutput) << "Could not write to the clipboard; the selection is not read";
        m_clipboard.dropSnapshot();
        return endSelection({}, false);
    }
    // The focused application gets a moment to see the new clipboard owner, as before a paste.
    m_schedule(pastetimings::kPauseBeforePaste, [this] {
        const QStringList application = m_injector->focusedApplication();
        // Where the desktop does not say which application has the focus (Wayland), it may be a
        // terminal, where Ctrl+C would interrupt the running program: Ctrl+Insert copies in GTK,
        // Qt, browsers and office suites and does no harm in a terminal. A default chord the user
        // chose keeps its own copy chord.
        const PasteChord paste = pastechord::chordFor(m_pasteChords, application);
        const PasteChord chord =
            application.isEmpty() && paste == PasteChord::ctrlV ? PasteChord::ctrlInsert : copyChordFor(paste);
        qCDebug(lcOutput).noquote() << "Copying the selection with" << pastechord::displayName(chord) << "from"
                                    << (application.isEmpty() ? QStringLiteral("an unknown application")
                                                              : application.join(QLatin1Char('/')));
        m_injector->setPasteChord(chord);
        followCopy(m_injector->beginPaste());
    });
}

void OutputDispatcher::followCopy(const PasteStep& step)
{
    if (!step.finished) {
        m_schedule(step.wait, [this] { followCopy(m_injector->continuePaste()); });
        return;
    }
    if (!step.posted) {
        qCWarning(lcOutput) << "The copy keystroke could not be posted; the selection is not read";
        return endSelection({}, false);
    }
    m_selection = SelectionPhase::watching;
    m_sinceCopy.start();
    m_selectionTimer.start();
}

void OutputDispatcher::watchSelection()
{
    const QString text = m_clipboard.text();
    // A terminal with nothing selected copies an empty text: no selection either.
    if (text != m_selectionMarker)
        return endSelection(text, !text.isEmpty());
    if (m_sinceCopy.elapsed() >= kSelectionWait.count())
        endSelection({}, false);
}

void OutputDispatcher::endSelection(const QString& text, bool found)
{
    m_selectionTimer.stop();
    const SelectionPhase phase = std::exchange(m_selection, SelectionPhase::none);
    if (phase == SelectionPhase::copying || phase == SelectionPhase::watching) {
        // The snapshot goes back only over our own text: ours first, so that the restore finds it.
        if (m_clipboard.supportsSnapshots()) {
            if (!m_clipboard.setTransientText(m_selectionMarker) || !m_clipboard.restoreSnapshot()) {
                qCWarning(lcOutput) << "The clipboard could not be brought back after the copy";
                // Never leave the marker behind: the copied text stays, as after a copy by hand.
                m_clipboard.setText(found ? text : QString());
            }
        } else {
            m_clipboard.setText(std::exchange(m_textBefore, {}));
        }
    }
    m_selectionMarker.clear();
    qCInfo(lcOutput) << (found ? "The selection was read" : "Nothing was selected");
    emit selectionRead(text, found);
}

} // namespace dictra
