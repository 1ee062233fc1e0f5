// SPDX-License-Identifier: MIT
#pragma once

#include "platform/injection/KeystrokeInjector.h"

#include <memory>

struct _XDisplay;

namespace dictra {

// Posts the paste chord (Ctrl+V, Ctrl+Shift+V or Shift+Insert) through the XTest extension on a
// connection of its own to the X server named by DISPLAY. The keys are looked up in the keyboard
// layout in force at the moment of the paste. Main thread only.
class XTestInjector final : public KeystrokeInjector {
public:
    XTestInjector();
    ~XTestInjector() override;

    XTestInjector(const XTestInjector&) = delete;
    XTestInjector& operator=(const XTestInjector&) = delete;

    // True when the display opened and offers XTest.
    bool canPost() const override;
    // The chord's modifiers down, its key down and up, the modifiers up, then flushed; false when
    // the keys could not be found. In steps: first a wait of up to pastetimings::kModifierWait for
    // modifiers the user still holds, and after the keystroke, when the layout had to lend the
    // chord's key to an unused keycode, pastetimings::kBorrowedKeyHold before it is taken back.
    PasteStep beginPaste() override;
    PasteStep continuePaste() override;
    void setPasteChord(PasteChord chord) override;
    PasteChord pasteChord() const { return m_chord; }
    // The WM_CLASS names of the focused window's application (x11::focusedApplication).
    QStringList focusedApplication() const override;

private:
    struct DisplayCloser {
        void operator()(_XDisplay* display) const;
    };

    struct Paste;
    PasteStep postChord();
    PasteStep takeBorrowedKeyBack();

    std::unique_ptr<_XDisplay, DisplayCloser> m_display;
    // The paste under way between its steps.
    std::unique_ptr<Paste> m_paste;
    bool m_hasXTest = false;
    PasteChord m_chord = PasteChord::ctrlV;
};

} // namespace dictra
