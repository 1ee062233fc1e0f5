// SPDX-License-Identifier: MIT
#pragma once

#include "core/hotkey/KeyChord.h"

#include <QLabel>

namespace dictra {

// Records the chord the user presses: while it has the focus (start()), modifiers held are shown
// as they are pressed, and the first key that is no modifier ends the recording with the chord.
// A modifier alone is no chord and is never reported; Escape without modifiers, or the focus
// going elsewhere, cancels.
class ChordRecorder final : public QLabel {
    Q_OBJECT

public:
    explicit ChordRecorder(QWidget* parent = nullptr);

    void start();
    bool isRecording() const { return m_recording; }

signals:
    void recorded(const dictra::KeyChord& chord);
    void cancelled();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    void showHeld(Qt::KeyboardModifiers modifiers);
    void finish();

    bool m_recording = false;
};

} // namespace dictra
