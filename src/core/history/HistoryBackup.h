// SPDX-License-Identifier: MIT
#pragma once

#include "core/Expected.h"

#include <QByteArray>
#include <QString>

namespace dictra {

// Why a copy of an unreadable history could not be made.
struct HistoryBackupError {
    QString description;
};

// Copies of stored history values that could not be read, kept beside the settings as
// "<key>.corrupt-<time>.json" so that a damaged or foreign history is never lost.
namespace historybackup {

struct Kept {
    QString path;
    bool earlier = false; // an existing copy already held these bytes; nothing was written
};

// Keeps `bytes` in `folder` under "<prefix><stamp>.json" (or "<prefix><stamp>-N.json"), unless a
// file named "<prefix>*" there already holds exactly these bytes. A new file is never written
// through a link or over another file, is readable by its owner only and is synced to disk.
Expected<Kept, HistoryBackupError> keep(const QString& folder, const QString& prefix, const QString& stamp,
                                        const QByteArray& bytes);

} // namespace historybackup
} // namespace dictra
