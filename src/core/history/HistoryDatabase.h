// SPDX-License-Identifier: MIT
#pragma once

#include "core/Expected.h"
#include "core/history/DailyTotals.h"
#include "core/history/TranscriptionEntry.h"

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <optional>

class QSqlQuery;
class QSqlError;

namespace dictra {

// Why the history database could not be used.
struct HistoryDbError {
    enum class Kind {
        unavailable, // cannot be created or written: a read-only or full folder, no permission
        locked,      // another process holds it
        corrupt,     // not a database, or damaged
        failed,      // any other refusal
    };
    Kind kind = Kind::failed;
    QString description;
};

template <typename T> using DbResult = Expected<T, HistoryDbError>;

// The history in one SQLite file (Qt SQL's SQLite driver), in WAL mode:
//   entries       one row per kept entry (model '' when unknown); rowid order is insertion order
//   entries_fts   an FTS5 index over text and original_text (kept in step by triggers)
//   daily_totals  transcriptions, words and audio seconds per local day and model, kept whatever
//                 happens to the entries
//   meta          key/value marks (when the preference history was moved in)
// One connection, used on one thread only: the thread that opened it.
class HistoryDatabase final {
public:
    explicit HistoryDatabase(QString path, bool readOnly = false);
    ~HistoryDatabase();

    HistoryDatabase(const HistoryDatabase&) = delete;
    HistoryDatabase& operator=(const HistoryDatabase&) = delete;

    const QString& path() const { return m_path; }

    // Opens the file (creating it and its tables unless read-only) and checks that it is ours.
    DbResult<bool> open();
    void close();

    std::optional<QString> meta(const QString& key);
    DbResult<bool> setMeta(const QString& key, const QString& value);

    // In one transaction: every entry (the list is newest first, as the store keeps it), its
    // share of the daily totals, and the meta mark `markKey`.
    DbResult<bool> importEntries(const QList<TranscriptionEntry>& newestFirst, const QString& markKey,
                                 const QString& markValue);
    // Counts the entry in the daily totals, and keeps the entry itself when `keep`.
    DbResult<bool> add(const TranscriptionEntry& entry, bool keep);
    // Removes one row equal to the entry and takes it out of its day's totals.
    DbResult<bool> remove(const TranscriptionEntry& entry);
    // Removes the entries older than `cutoff` (all when invalid); the totals stay. The count removed.
    DbResult<int> removeOlderThan(const QDateTime& cutoff);

    // Newest first; from `since` on when valid.
    DbResult<QList<TranscriptionEntry>> entries(const QDateTime& since = {});
    DbResult<DailyTotals> totals();
    // The ids of the entries that hold every typed word (as a word or the start of one), in no
    // particular order; none when nothing searchable was typed.
    DbResult<QList<QUuid>> search(const QString& typed);

    // SQLite's integrity check: "ok", or what it found damaged.
    DbResult<QString> integrityCheck();

    // The FTS5 expression for what the user typed: each word quoted, as a prefix; empty when
    // nothing searchable was typed.
    static QString matchExpression(const QString& typed);

private:
    DbResult<bool> exec(const QString& statement);
    DbResult<bool> createSchema();
    // The columns of an edit's fields (HistoryDatabaseColumns.cpp): whether the file has them,
    // and adding those it lacks to a file made before there were edits, in one transaction (older
    // versions read and write such a file as before: the columns have defaults).
    DbResult<bool> findEditColumns();
    DbResult<bool> addEditColumns();
    // Whether the entries table has the style column (added after the first schema), and adds
    // it when missing; an older version that opens the file again ignores it.
    DbResult<bool> hasStyleColumn();
    DbResult<bool> addStyleColumn();
    DbResult<bool> addToTotals(const TranscriptionEntry& entry, int sign);
    DbResult<bool> addToTotals(const QString& day, const QString& model, const DayTotals& change);
    DbResult<bool> insertEntry(QSqlQuery& query, const TranscriptionEntry& entry);
    DbResult<bool> commit();
    void rollback();
    HistoryDbError errorOf(const QSqlError& error) const;

    QString m_path;
    QString m_connection;
    bool m_readOnly;
    bool m_editColumns = false; // entries has kind, instruction and selection
    bool m_hasStyle = true;
};

} // namespace dictra
