// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <functional>
#include <utility>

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
    // without blocking the calling thread; replaces an earlier snapshot. The content of one
    // owner only: when another application takes the clipboard meanwhile, the copy starts over.
    virtual void takeSnapshot() {}
    // Whether the snapshot asked for last is read (with what could be kept) or given up; true
    // when there is none. The settled listener is called, on this thread, when it becomes so.
    virtual bool snapshotSettled() const { return true; }
    // Puts the snapshot back, provided the clipboard still holds what this object last set
    // (nothing else took it since) and the snapshot kept something; then forgets the snapshot.
    // False when nothing was restored.
    virtual bool restoreSnapshot() { return false; }
    virtual void dropSnapshot() {}

    // Whether the read listener hears of every time another application fetches the text this
    // object put on the clipboard (the paste's target reading it, a clipboard manager copying it).
    // It is given who fetched it where the backend can tell (on X11 the requestor's window),
    // else 0.
    virtual bool reportsReads() const { return false; }
    void setReadListener(std::function<void(quint64 reader)> listener) { m_onRead = std::move(listener); }
    void setSnapshotSettledListener(std::function<void()> listener) { m_onSettled = std::move(listener); }

protected:
    void notifyRead(quint64 reader = 0) const
    {
        if (m_onRead)
            m_onRead(reader);
    }
    void notifySnapshotSettled() const
    {
        if (m_onSettled)
            m_onSettled();
    }

private:
    std::function<void(quint64)> m_onRead;
    std::function<void()> m_onSettled;
};

} // namespace dictra
