// SPDX-License-Identifier: MIT
#pragma once

#include "platform/clipboard/Clipboard.h"

#include <QObject>
#include <QPointer>
#include <memory>

class QMimeData;

namespace dictra {

// The desktop clipboard through Qt (on X11 the CLIPBOARD selection). The running process owns
// the selection after setText(), so the text is there for as long as the process lives or until
// another application takes the clipboard. On X11 it keeps snapshots of another application's
// clipboard (every format, 8 MiB at most), read on a thread of its own. Main (GUI) thread only.
class QtClipboard final : public Clipboard {
public:
    QtClipboard();
    ~QtClipboard() override;

    QtClipboard(const QtClipboard&) = delete;
    QtClipboard& operator=(const QtClipboard&) = delete;

    // False without a QGuiApplication, off the GUI thread, or when the clipboard does not hold
    // the text afterwards (another client kept the selection).
    bool setText(const QString& text) override;
    QString text() const override;
    // The text with x-kde-passwordManagerHint "secret", which clipboard managers keep out of
    // their history.
    bool setTransientText(const QString& text) override;

    // On the xcb platform only. A snapshot never mixes owners: the selection owner is checked
    // before and after each conversion (and watched through XFixes), and the read starts over
    // when another application took the clipboard meanwhile.
    bool supportsSnapshots() const override;
    void takeSnapshot() override;
    bool snapshotSettled() const override;
    bool restoreSnapshot() override;
    void dropSnapshot() override;

    // On the xcb platform: every conversion of the transient text another client asks for, with
    // the requestor's window.
    bool reportsReads() const override;

    class SnapshotJob;
    class SelectionRequestWatcher;

private:
    bool setMimeData(QMimeData* data, const QString& expectedText);

    std::unique_ptr<SelectionRequestWatcher> m_requests; // on xcb: who is asking for our text
    QPointer<QMimeData> m_lastSet;                       // what this object put on the clipboard, while it is there
    QObject m_context; // receives the reading thread's reports; before m_job, which joins it
    std::shared_ptr<SnapshotJob> m_job;
};

} // namespace dictra
