// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>

namespace dictra {

// Another application's clipboard as it offered it: each format by its name (an X11 target's
// atom name, or a Wayland mime type) with its bytes. The backends that keep snapshots read them
// within the same limits.
struct ClipboardSnapshot {
    enum class State {
        complete,
        empty,    // nobody owns the clipboard
        tooLarge, // the formats together exceed kMaxBytes
        failed,   // no display, the owner did not answer in time, or the read was cancelled
    };
    struct Format {
        QByteArray name;
        QByteArray data;
    };

    // The most a snapshot keeps, all formats together, and the time its read may take.
    static constexpr qsizetype kMaxBytes = 8 * 1024 * 1024;
    static constexpr int kTimeLimitMs = 3000;

    State state = State::failed;
    QList<Format> formats;
    qsizetype totalBytes = 0;
};

} // namespace dictra
