#pragma once

#include "platform/clipboard/Clipboard.h"

namespace dictra {

// The desktop clipboard through Qt (on X11 the CLIPBOARD selection). The running process owns
// the selection after setText(), so the text is there for as long as the process lives or until
// another application takes the clipboard. Main (GUI) thread only.
class QtClipboard final : public Clipboard {
public:
    // False without a QGuiApplication, off the GUI thread, or when the clipboard does not hold
    // the text afterwards (another client kept the selection).
    bool setText(const QString& text) override;
    QString text() const override;
};

} // namespace dictra
