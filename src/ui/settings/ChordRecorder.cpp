// SPDX-License-Identifier: MIT
#include "ui/settings/ChordRecorder.h"

#include <QKeyEvent>

namespace dictra {
namespace {

// Turns key events into one recorded chord or a cancellation. start() shows the label and takes
// the focus and the keyboard; from then on presses of modifiers and all releases only redraw the
// held modifiers, while another key, a plain Escape or a loss of focus ends the recording through
// finish(). The flag m_recording decides whether an event belongs to a recording or goes to
// QLabel.
Qt::KeyboardModifiers modifierOf(int key)
{
    switch (key) {
    case Qt::Key_Control:
        return Qt::ControlModifier;
    case Qt::Key_Alt:
        return Qt::AltModifier;
    case Qt::Key_Shift:
        return Qt::ShiftModifier;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return Qt::MetaModifier;
    default:
        return Qt::NoModifier;
    }
}

} // namespace

ChordRecorder::ChordRecorder(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("chordRecorder"));
    setAccessibleName(tr("Press the keys of the new hotkey"));
    setFocusPolicy(Qt::StrongFocus);
    setWordWrap(true);
    hide();
}

void ChordRecorder::start()
{
    m_recording = true;
    showHeld({});
    show();
    setFocus(Qt::OtherFocusReason);
    grabKeyboard();
}

void ChordRecorder::showHeld(Qt::KeyboardModifiers modifiers)
{
    // The modifiers held so far, as a chord's name shows them, and what to do next.
    const QString held = KeyChord(modifiers, Qt::Key_Space).displayName().section(QLatin1String(" + "), 0, -2);
    // Space only completes the chord for displayName(); section() drops that last part again, so
    // with no modifiers held nothing is left and the first prompt shows.
    setText(held.isEmpty() ? tr("Press the keys of your hotkey (Esc cancels)")
                           : tr("%1 + \u2026 (add a key that is no modifier)").arg(held));
}

bool ChordRecorder::event(QEvent* event)
{
    // Tab and Backtab are keys of a chord here, not a move of the focus.
    if (m_recording && event->type() == QEvent::KeyPress) {
        // QWidget::event() would use Tab to move the focus, so the press is handed over directly
        // while recording.
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    return QLabel::event(event);
}

void ChordRecorder::keyPressEvent(QKeyEvent* event)
{
    if (!m_recording) {
        QLabel::keyPressEvent(event);
        return;
    }
    event->accept();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & KeyChord::kModifiers;
    // Qt reports Shift + Tab as Key_Backtab; it is stored as Tab, with Shift among the modifiers.
    const int key = event->key() == Qt::Key_Backtab ? int(Qt::Key_Tab) : event->key();
    if (KeyChord::isModifierKey(key) || key == 0 || key == Qt::Key_unknown) {
        // The press of a modifier may not count itself among the modifiers held yet.
        showHeld(modifiers | modifierOf(key));
        return;
    }
    // Only a bare Escape cancels: Control + Escape goes on and is recorded as a chord.
    if (key == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        finish();
        emit cancelled();
        return;
    }
    // The recording ends before the signal, so a slot finds isRecording() false and the keyboard
    // released, and may call start() again.
    finish();
    emit recorded(KeyChord(modifiers, key));
}

void ChordRecorder::keyReleaseEvent(QKeyEvent* event)
{
    if (m_recording) {
        event->accept();
        showHeld(event->modifiers() & KeyChord::kModifiers);
        return;
    }
    QLabel::keyReleaseEvent(event);
}

void ChordRecorder::focusOutEvent(QFocusEvent* event)
{
    QLabel::focusOutEvent(event);
    if (m_recording) {
        finish();
        emit cancelled();
    }
}

void ChordRecorder::finish()
{
    // Cleared before hide(), because hiding takes the focus away and focusOutEvent() would
    // otherwise emit cancelled() after a chord was recorded.
    m_recording = false;
    releaseKeyboard();
    hide();
}

} // namespace dictra
