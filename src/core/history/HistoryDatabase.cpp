// SPDX-License-Identifier: MIT
#include "core/history/HistoryDatabase.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>
#include <atomic>

namespace dictra {

namespace {

// Stores dictation entries, a full-text index over them and totals per day and model in one SQLite
// file. open() has to succeed first: the other operations fetch the connection by name without
// opening it. Triggers keep the index in step with the entries, while the totals are changed by
// this code, in the same transaction as the entry they count. Deleting by age leaves the totals
// alone, so they outlive the texts. Failures come back as HistoryDbError values, and a failed step
// inside a transaction rolls the whole of it back. This number goes into the file's user_version
// and is checked by open().
constexpr int kSchemaVersion = 1;
// How long SQLite waits for another connection's lock before a statement fails as busy.
constexpr int kBusyTimeoutMs = 1500;

// SQLite's primary result codes, as the driver reports them.
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;
constexpr int kSqliteReadOnly = 8;
constexpr int kSqliteIoErr = 10;
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteFull = 13;
constexpr int kSqliteCantOpen = 14;
constexpr int kSqlitePerm = 3;
constexpr int kSqliteNotADb = 26;

// An entry without a model is counted under '' (the columns are NOT NULL: a null text is no key).
const QString kNoModel = QStringLiteral("");
// The transcript of an entry whose text is the transcript: an empty text, not NULL.
const QString kSameText = QStringLiteral("");

// Gives the `day` key of daily_totals, such as "2027-01-02". importEntries() builds its keys in
// the same ISO form; if the two differed, one day would be split over two rows.
QString dayKey(const QDateTime& timestamp)
{
    return timestamp.toLocalTime().date().toString(Qt::ISODate);
}

// Kept apart from kSchema because importEntries() drops this trigger and creates it again from the
// same text.
const char* const kInsertTrigger =
    "CREATE TRIGGER IF NOT EXISTS entries_fts_insert AFTER INSERT ON entries BEGIN"
    " INSERT INTO entries_fts(rowid, text, original_text) VALUES (new.rowid, new.text, new.original_text); END";

// The index is an external-content table: it stores no texts itself and reads them from `entries`
// by rowid. That is why the delete trigger must hand the old texts back to FTS5, which needs them
// to find the terms to take out. Each statement tolerates an object that already exists, and the
// order matters, since the triggers refer to the tables above them.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS entries("
    " rowid INTEGER PRIMARY KEY,"
    " id TEXT NOT NULL,"
    " text TEXT NOT NULL,"
    " original_text TEXT NOT NULL DEFAULT '',"
    " timestamp_ms INTEGER NOT NULL,"
    " duration REAL,"
    " word_count INTEGER NOT NULL,"
    " model TEXT NOT NULL DEFAULT '',"
    " kind TEXT NOT NULL DEFAULT '',"
    " instruction TEXT NOT NULL DEFAULT '',"
    " selection TEXT NOT NULL DEFAULT '',"
    " style TEXT NOT NULL DEFAULT '')",
    "CREATE INDEX IF NOT EXISTS entries_by_time ON entries(timestamp_ms)",
    "CREATE INDEX IF NOT EXISTS entries_by_id ON entries(id)",
    "CREATE VIRTUAL TABLE IF NOT EXISTS entries_fts USING fts5(text, original_text, content='entries',"
    " content_rowid='rowid', tokenize='unicode61 remove_diacritics 2')",
    kInsertTrigger,
    "CREATE TRIGGER IF NOT EXISTS entries_fts_delete AFTER DELETE ON entries BEGIN"
    " INSERT INTO entries_fts(entries_fts, rowid, text, original_text)"
    " VALUES ('delete', old.rowid, old.text, old.original_text); END",
    "CREATE TABLE IF NOT EXISTS daily_totals("
    " day TEXT NOT NULL,"
    " model TEXT NOT NULL DEFAULT '',"
    " transcriptions INTEGER NOT NULL DEFAULT 0,"
    " words INTEGER NOT NULL DEFAULT 0,"
    " audio_seconds REAL NOT NULL DEFAULT 0,"
    " PRIMARY KEY(day, model))",
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)",
};

} // namespace

HistoryDatabase::HistoryDatabase(QString path, bool readOnly) : m_path(std::move(path)), m_readOnly(readOnly)
{
    // Qt registers connections by name for the whole process, and adding a name again replaces the
    // earlier connection. The counter gives each object a name of its own.
    static std::atomic<int> counter{0};
    m_connection = QStringLiteral("dictra-history-%1").arg(counter.fetch_add(1));
}

HistoryDatabase::~HistoryDatabase()
{
    close();
}

void HistoryDatabase::close()
{
    // Makes close() harmless before open() and when called twice.
    if (!QSqlDatabase::contains(m_connection))
        return;
    {
        // The handle lives in a scope of its own because removeDatabase() expects that no
        // QSqlDatabase object still refers to the connection.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

// Sorts a driver error into the kinds the caller can act on. An error without a numeric code, or
// with a code not listed here, keeps the default kind and only carries the description.
HistoryDbError HistoryDatabase::errorOf(const QSqlError& error) const
{
    bool numeric = false;
    // The low byte of an extended result code is its primary code: 517 (a busy snapshot) & 0xff is
    // 5, so it counts as locked.
    const int code = error.nativeErrorCode().toInt(&numeric) & 0xff;
    HistoryDbError result;
    result.description = error.text().trimmed();
    if (result.description.isEmpty())
        result.description = QStringLiteral("unknown database error");
    if (!numeric)
        return result;
    switch (code) {
    case kSqliteBusy:
    case kSqliteLocked:
        result.kind = HistoryDbError::Kind::locked;
        break;
    case kSqliteCorrupt:
    case kSqliteNotADb:
        result.kind = HistoryDbError::Kind::corrupt;
        break;
    case kSqliteReadOnly:
    case kSqliteFull:
    case kSqliteCantOpen:
    case kSqlitePerm:
    case kSqliteIoErr:
        result.kind = HistoryDbError::Kind::unavailable;
        break;
    default:
        break;
    }
    return result;
}

DbResult<bool> HistoryDatabase::exec(const QString& statement)
{
    // The `false` keeps Qt from opening a closed connection on its own.
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(statement))
        return unexpected(errorOf(query.lastError()));
    return true;
}

DbResult<bool> HistoryDatabase::open()
{
    // Lets the same object be opened again; what an earlier attempt left registered goes first.
    close();
    const bool existed = QFileInfo::exists(m_path);
    // Checked by hand so that the caller gets a message naming the path. A writable open goes on
    // instead, and SQLite creates the file.
    if (m_readOnly && !existed)
        return unexpected(
            HistoryDbError{HistoryDbError::Kind::unavailable, QStringLiteral("%1 does not exist").arg(m_path)});
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    if (!db.isValid())
        return unexpected(
            HistoryDbError{HistoryDbError::Kind::failed, QStringLiteral("Qt's SQLite driver is missing")});
    db.setDatabaseName(m_path);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs);
    if (m_readOnly)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    db.setConnectOptions(options);
    if (!db.open())
        return unexpected(errorOf(db.lastError()));

    // Reading the schema is the first access to the file: a file that is not a database fails here.
    QSqlQuery version(db);
    if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next())
        return unexpected(errorOf(version.lastError()));
    const int found = version.value(0).toInt();
    // An unfinished SELECT would keep its read lock and get in the way of the journal mode change
    // below.
    version.finish();
    QSqlQuery tables(db);
    if (!tables.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !tables.next())
        return unexpected(errorOf(tables.lastError()));
    const bool empty = tables.value(0).toInt() == 0;
    tables.finish();
    // A file without tables counts as new whatever its version says. With tables, version 2 is
    // reported as newer, and 0, SQLite's default, as not a history.
    if (!empty && found != kSchemaVersion) {
        return unexpected(HistoryDbError{
            HistoryDbError::Kind::corrupt,
            found > kSchemaVersion ? QStringLiteral("it was written by a newer DictraDesk (version %1)").arg(found)
                                   : QStringLiteral("it is not a DictraDesk history")});
    }
    if (m_readOnly) {
        if (auto columns = findEditColumns(); !columns)
            return columns;
        if (!empty) {
            const DbResult<bool> styled = hasStyleColumn();
            if (!styled)
                return unexpected(styled.error());
            m_hasStyle = styled.value();
        }
        // Always false here, as a missing file was turned away above: a reader never reports a new
        // database.
        return !existed;
    }

    // With WAL, NORMAL loses no committed change when the process dies (only at a power cut). Set
    // first, so that switching a new file to WAL does not sync it as often.
    if (auto sync = exec(QStringLiteral("PRAGMA synchronous=NORMAL")); !sync)
        return sync;
    if (auto wal = exec(QStringLiteral("PRAGMA journal_mode=WAL")); !wal)
        return wal;
    // Only a file without tables gets the schema; one that has them goes through addStyleColumn()
    // instead.
    if (empty) {
        if (auto created = createSchema(); !created)
            return created;
    } else if (auto styled = addStyleColumn(); !styled) {
        return styled;
    }
    if (auto columns = addEditColumns(); !columns)
        return columns;
    // True tells the caller that the database was created just now, false that it already had
    // tables. Both are successes.
    return empty;
}

// Creates the tables and writes the version in one transaction. SQLite undoes schema statements
// and user_version like any other change, so an interruption leaves a file without tables, which
// the next open() treats as new, rather than tables with version 0, which it would refuse.
DbResult<bool> HistoryDatabase::createSchema()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        return unexpected(errorOf(db.lastError()));
    for (const char* statement : kSchema) {
        if (auto done = exec(QString::fromLatin1(statement)); !done) {
            rollback();
            return done;
        }
    }
    if (auto done = exec(QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion)); !done) {
        rollback();
        return done;
    }
    return commit();
}

// Ends the transaction either way. A commit that fails, for instance because the file is locked,
// can leave it open, and the next transaction() would then fail. The error is read before the
// rollback, which may replace it.
DbResult<bool> HistoryDatabase::commit()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.commit()) {
        HistoryDbError error = errorOf(db.lastError());
        db.rollback();
        return unexpected(error);
    }
    return true;
}

void HistoryDatabase::rollback()
{
    QSqlDatabase::database(m_connection, false).rollback();
}

// Gives nothing both for a key that is not there and for a query that failed; the caller cannot
// tell the two apart.
std::optional<QString> HistoryDatabase::meta(const QString& key)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("SELECT value FROM meta WHERE key = ?"));
    query.addBindValue(key);
    if (!query.exec() || !query.next())
        return std::nullopt;
    const QString value = query.value(0).toString();
    query.finish();
    return value;
}

DbResult<bool> HistoryDatabase::setMeta(const QString& key, const QString& value)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO meta(key, value) VALUES (?, ?)"));
    query.addBindValue(key);
    query.addBindValue(value);
    if (!query.exec())
        return unexpected(errorOf(query.lastError()));
    return true;
}

// Binds by position, so the numbers must follow the column list of the INSERT statements in
// importEntries() and add(). That list is not in the order of the table: model is 5 and
// original_text is 6. The query is prepared by the caller so that an import can reuse it for each
// row.
DbResult<bool> HistoryDatabase::insertEntry(QSqlQuery& query, const TranscriptionEntry& entry)
{
    // remove() looks entries up by this exact form, upper case without braces.
    query.bindValue(0, entry.id.toString(QUuid::WithoutBraces).toUpper());
    query.bindValue(1, entry.text);
    query.bindValue(2, entry.timestamp.toMSecsSinceEpoch());
    // An unknown duration is stored as a typed NULL, which keeps it distinct from a length of
    // zero.
    query.bindValue(3, entry.duration ? QVariant(*entry.duration) : QVariant(QMetaType::fromType<double>()));
    query.bindValue(4, entry.wordCount);
    query.bindValue(5, entry.model.value_or(kNoModel));
    query.bindValue(6, entry.originalText.isEmpty() ? kSameText : entry.originalText);
    // An empty text, never NULL, for a dictation.
    query.bindValue(7, entry.kind.isEmpty() ? kSameText : entry.kind);
    query.bindValue(8, entry.instruction.isEmpty() ? kSameText : entry.instruction);
    query.bindValue(9, entry.selection.isEmpty() ? kSameText : entry.selection);
    query.bindValue(10, entry.style.isEmpty() ? kSameText : entry.style);
    if (!query.exec())
        return unexpected(errorOf(query.lastError()));
    return true;
}

// Counts an entry in with sign 1 or out with -1. An entry of 120 words and 30 seconds taken out
// gives a change of -1, -120 and -30. A missing or negative duration counts as 0 seconds.
DbResult<bool> HistoryDatabase::addToTotals(const TranscriptionEntry& entry, int sign)
{
    return addToTotals(
        dayKey(entry.timestamp), entry.model.value_or(kNoModel),
        DayTotals{sign, qint64(sign) * entry.wordCount, sign * std::max(0.0, entry.duration.value_or(0.0)), {}});
}

// Adds the change to the row of this day and model, or inserts the change as a new row. In the
// update, `excluded` stands for the values offered for insertion: 400 words and a change of -120
// leave 280. The max(0, ...) there stops an existing row from going below zero. It opens no
// transaction, so the caller's one covers it.
DbResult<bool> HistoryDatabase::addToTotals(const QString& day, const QString& model, const DayTotals& change)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral(
        "INSERT INTO daily_totals(day, model, transcriptions, words, audio_seconds) VALUES (?, ?, ?, ?, ?) "
        "ON CONFLICT(day, model) DO UPDATE SET transcriptions = max(0, transcriptions + excluded.transcriptions), "
        "words = max(0, words + excluded.words), audio_seconds = max(0, audio_seconds + excluded.audio_seconds)"));
    query.addBindValue(day);
    query.addBindValue(model);
    query.addBindValue(change.transcriptions);
    query.addBindValue(change.words);
    query.addBindValue(change.audioSeconds);
    if (!query.exec())
        return unexpected(errorOf(query.lastError()));
    return true;
}

// Takes over a whole list in one transaction: entries, index, totals and the mark are all stored
// or none is. A rollback also brings back the dropped trigger.
DbResult<bool> HistoryDatabase::importEntries(const QList<TranscriptionEntry>& newestFirst, const QString& markKey,
                                              const QString& markValue)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        return unexpected(errorOf(db.lastError()));
    // The index takes the new rows in one statement rather than one trigger run per row.
    if (auto dropped = exec(QStringLiteral("DROP TRIGGER entries_fts_insert")); !dropped) {
        rollback();
        return dropped;
    }
    QSqlQuery insert(db);
    insert.prepare(
        QStringLiteral("INSERT INTO entries(id, text, timestamp_ms, duration, word_count, model, original_text, kind, "
                       "instruction, selection, style) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    QSqlQuery last(db);
    // New rows get rowids above the highest one in use, so this value separates them from the old
    // ones. With 40 as the highest, three imported entries become 41 to 43, and only those are
    // indexed below.
    const qint64 before = last.exec(QStringLiteral("SELECT coalesce(max(rowid), 0) FROM entries")) && last.next()
                              ? last.value(0).toLongLong()
                              : 0;
    last.finish();
    // Oldest first, so that rowid order stays the list's order.
    for (auto it = newestFirst.crbegin(); it != newestFirst.crend(); ++it) {
        if (auto inserted = insertEntry(insert, *it); !inserted) {
            rollback();
            return inserted;
        }
    }
    QSqlQuery index(db);
    index.prepare(QStringLiteral("INSERT INTO entries_fts(rowid, text, original_text) "
                                 "SELECT rowid, text, original_text FROM entries WHERE rowid > ?"));
    index.addBindValue(before);
    if (!index.exec()) {
        HistoryDbError error = errorOf(index.lastError());
        rollback();
        return unexpected(error);
    }
    // Must come after the rows are inserted, or each would be indexed twice, and before the
    // commit, or later additions would not be indexed at all.
    if (auto restored = exec(QString::fromLatin1(kInsertTrigger)); !restored) {
        rollback();
        return restored;
    }
    // One change of the totals per day, not one per entry.
    QMap<std::pair<QDate, QString>, DayTotals> days;
    LocalDays localDays;
    // Grouped by day and model: ten entries of one day under two models make two changes. The
    // list's time order suits LocalDays, which remembers the last day it found.
    for (const TranscriptionEntry& entry : newestFirst) {
        DayTotals& day = days[{localDays.dayOf(entry.timestamp), entry.model.value_or(kNoModel)}];
        ++day.transcriptions;
        day.words += entry.wordCount;
        day.audioSeconds += std::max(0.0, entry.duration.value_or(0.0));
    }
    for (auto it = days.cbegin(); it != days.cend(); ++it) {
        if (auto added = addToTotals(it.key().first.toString(Qt::ISODate), it.key().second, it.value()); !added) {
            rollback();
            return added;
        }
    }
    // Written in the same transaction, so the mark is there only if the entries are, and a caller
    // can test it with meta() before importing.
    if (auto marked = setMeta(markKey, markValue); !marked) {
        rollback();
        return marked;
    }
    return commit();
}

// Counts the entry in the totals, and stores its text only when `keep` is set. Both happen in one
// transaction, so a failed insert takes the count back too.
DbResult<bool> HistoryDatabase::add(const TranscriptionEntry& entry, bool keep)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        return unexpected(errorOf(db.lastError()));
    DbResult<bool> done = addToTotals(entry, 1);
    if (done && keep) {
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral(
            "INSERT INTO entries(id, text, timestamp_ms, duration, word_count, model, original_text, kind, "
            "instruction, selection, style) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        done = insertEntry(insert, entry);
    }
    if (!done) {
        rollback();
        return done;
    }
    return commit();
}

// Deletes one stored entry and takes it out of the totals. An entry that is not stored is no
// error: the totals stay as they are and the result is still true.
DbResult<bool> HistoryDatabase::remove(const TranscriptionEntry& entry)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        return unexpected(errorOf(db.lastError()));
    QSqlQuery query(db);
    // The id is not unique in the table, so time and text must match as well. Among equal rows
    // only the one added last goes, which fits the single count taken off below.
    query.prepare(QStringLiteral("DELETE FROM entries WHERE rowid = (SELECT rowid FROM entries WHERE id = ? "
                                 "AND timestamp_ms = ? AND text = ? ORDER BY rowid DESC LIMIT 1)"));
    query.addBindValue(entry.id.toString(QUuid::WithoutBraces).toUpper());
    query.addBindValue(entry.timestamp.toMSecsSinceEpoch());
    query.addBindValue(entry.text);
    if (!query.exec()) {
        HistoryDbError error = errorOf(query.lastError());
        rollback();
        return unexpected(error);
    }
    if (query.numRowsAffected() > 0) {
        if (auto done = addToTotals(entry, -1); !done) {
            rollback();
            return done;
        }
    }
    return commit();
}

// Deletes the entries before the cutoff and returns how many went; one exactly at the cutoff
// stays. The delete trigger clears them from the index. It is a single statement, so it needs no
// transaction of its own.
DbResult<int> HistoryDatabase::removeOlderThan(const QDateTime& cutoff)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    // An invalid cutoff means no limit: every entry is deleted. A caller must not pass an unset
    // date to mean "keep all".
    if (cutoff.isValid()) {
        query.prepare(QStringLiteral("DELETE FROM entries WHERE timestamp_ms < ?"));
        query.addBindValue(cutoff.toMSecsSinceEpoch());
    } else {
        query.prepare(QStringLiteral("DELETE FROM entries"));
    }
    if (!query.exec())
        return unexpected(errorOf(query.lastError()));
    return query.numRowsAffected();
}

} // namespace dictra
