// SPDX-License-Identifier: MIT
#pragma once

#include "core/history/DailyTotals.h"
#include "core/history/TranscriptionEntry.h"

#include <QDateTime>
#include <QString>

namespace dictra {

class HistoryDatabase;

// What opening the history needs to know.
struct HistoryOpenRequest {
    QString legacyKey; // the preference that held the history before the database
    QDateTime now;     // for names of copies and the migration mark
    QDateTime cutoff;  // entries older than this are removed; invalid keeps everything
    QDateTime latest;  // preference entries dated after this are damaged and left out
};

struct HistoryOpenOutcome {
    bool stored = false;               // the database is open and takes the changes
    QString problem;                   // a sentence for the user when something is wrong
    QList<TranscriptionEntry> entries; // newest first
    DailyTotals totals;
    int migrated = -1; // entries moved from the preferences at this start (-1: none moved)
};

namespace historyopening {

// Opens (or creates) the database, moves a damaged one aside, moves the preference history in
// (once) and removes entries past the cutoff. When the database cannot be used, the outcome holds
// the preference history read as it is, untouched, and says why.
HistoryOpenOutcome open(HistoryDatabase& database, const HistoryOpenRequest& request);

// The "<name>.corrupt-<stamp>" path a damaged database goes to (with its -wal and -shm files).
QString asidePath(const QString& path, const QDateTime& now);

// Counts the entries into daily totals (for a history that is not in a database).
DailyTotals totalsOf(const QList<TranscriptionEntry>& entries);

// Why a folder refuses writes (read-only, full, not permitted) in the system's words, from a
// probe file written there; empty when the probe could be written.
QString whyUnwritable(const QString& folder);

} // namespace historyopening
} // namespace dictra
