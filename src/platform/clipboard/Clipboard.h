// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace dictra {

// The desktop's clipboard (on X11 the CLIPBOARD selection), plain text only, plus, where a
// backend can, a snapshot of whatever another application put there, to give it back after a
// paste.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    // Replaces the clipboard's content; false when the clipboard could not be written.
    virtual bool setText(const QString& text) = 0;
    virtual QString text() const = 0;

    // Like setText(), marked for clipboard managers to leave out of their history (the text is
    // only passing through on its way to a paste). Backends without such a mark just set it.
    virtual bool setTransientText(const QString& text) { return setText(text); }

    // Whether takeSnapshot() and restoreSnapshot() do anything.
    virtual bool supportsSnapshots() const { return false; }
    // Starts copying the clipboard's current content, every format of it up to a size limit,
    // without blocking the calling thread; replaces an earlier snapshot.
    virtual void takeSnapshot() {}
    // Puts the snapshot back, provided the clipboard still holds what this object last set
    // (nothing else took it since) and the snapshot is complete; then forgets the snapshot.
    // False when nothing was restored.
    virtual bool restoreSnapshot() { return false; }
    virtual void dropSnapshot() {}
};

} // namespace dictra
