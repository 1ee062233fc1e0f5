// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <atomic>
#include <chrono>

namespace dictra::x11 {

// The content of the CLIPBOARD selection as another application offers it: each target (format)
// by its atom name with its bytes. Plain-text targets and the selection's own bookkeeping targets
// (TARGETS, TIMESTAMP, MULTIPLE, ...) are told apart by the caller.
struct SelectionSnapshot {
    enum class State {
        complete,
        empty,    // nobody owns the clipboard
        tooLarge, // the formats together exceed the limit
        failed,   // no X display, the owner did not answer in time, or the read was cancelled
    };
    struct Format {
        QByteArray name;
        QByteArray data;
    };

    State state = State::failed;
    QList<Format> formats;
    qsizetype totalBytes = 0;
};

// Reads every target of the CLIPBOARD selection over a connection of its own to the display
// named by DISPLAY (large ones through the INCR protocol). Blocks the calling thread for up to
// timeLimit: run it off the GUI thread. cancel is looked at every few tens of milliseconds.
SelectionSnapshot readClipboardSelection(qsizetype maxBytes, std::chrono::milliseconds timeLimit,
                                         const std::atomic<bool>& cancel);

} // namespace dictra::x11
