// SPDX-License-Identifier: MIT
#pragma once

#include "core/history/TranscriptionEntry.h"

#include <QDateTime>
#include <QString>

namespace dictra {

// The history as the preferences held it before the database: a JSON array under one key.
struct LegacyHistory {
    bool present = false;              // the key holds a value
    bool readable = false;             // the value is a JSON array of entries
    QByteArray bytes;                  // the stored value as written
    QList<TranscriptionEntry> entries; // the usable entries, newest first
    QStringList skipped;               // one description per entry left out
    QString error;                     // why the value is unreadable
};

namespace legacyhistory {

// Reads the value under `key`; entries dated after `latest` (when valid) count as damaged.
LegacyHistory read(const QString& key, const QDateTime& latest);

// Keeps a copy of the value beside the settings ("<key>.corrupt-<stamp>.json"), once; logs where.
bool keepCopy(const QString& key, const QByteArray& bytes, const QDateTime& now);

} // namespace legacyhistory
} // namespace dictra
