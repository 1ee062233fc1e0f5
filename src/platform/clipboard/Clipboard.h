#pragma once

#include <QString>

namespace dictra {

// The desktop's clipboard (on X11 the CLIPBOARD selection), plain text only.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    // Replaces the clipboard's content; false when the clipboard could not be written.
    virtual bool setText(const QString& text) = 0;
    virtual QString text() const = 0;
};

} // namespace dictra
