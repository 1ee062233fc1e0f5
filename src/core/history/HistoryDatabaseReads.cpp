// SPDX-License-Identifier: MIT
// The reading side of HistoryDatabase: the entries, the daily totals, the search.
#include "core/history/HistoryDatabase.h"
#include "core/history/SearchWords.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace dictra {

namespace {

// Reads the history back out of SQLite: entries, daily totals and the ids a search finds, along
// with the check for the style column and its late addition. Every query borrows the connection
// named m_connection, so the database has to be open first. entries() builds its SELECT from
// fragments chosen by m_editColumns and m_hasStyle, and entryFrom() reads the row by position, so
// the column order in both must change together. search() sends the words through
// matchExpression() and returns ids only. A statement that fails to run comes back as an error
// made by errorOf().
TranscriptionEntry entryFrom(const QSqlQuery& query)
{
    TranscriptionEntry entry;
    entry.id = QUuid::fromString(query.value(0).toString());
    entry.text = query.value(1).toString();
    entry.timestamp = QDateTime::fromMSecsSinceEpoch(query.value(2).toLongLong(), Qt::UTC);
    // NULL means the length is unknown; the field then stays unset, which is not the same as 0
    // seconds.
    if (const QVariant duration = query.value(3); !duration.isNull())
        entry.duration = duration.toDouble();
    entry.wordCount = query.value(4).toInt();
    if (QString model = query.value(5).toString(); !model.isEmpty())
        entry.model = std::move(model);
    entry.originalText = query.value(6).toString();
    entry.kind = query.value(7).toString();
    entry.instruction = query.value(8).toString();
    entry.selection = query.value(9).toString();
    entry.style = query.value(10).toString();
    return entry;
}

// These seven columns are indexes 0 to 6 in entryFrom(). The trailing comma is needed because
// three edit columns and the style follow.
const QString kSelectEntry =
    QStringLiteral("SELECT e.id, e.text, e.timestamp_ms, e.duration, e.word_count, e.model, e.original_text, ");
// A file from before there were edits or styles, opened read-only, has no columns for them.
const QString kEditColumns = QStringLiteral("e.kind, e.instruction, e.selection, ");
// Three empty literals hold places 7 to 9, so the style stays at index 10 whichever fragment is
// used.
const QString kNoEditColumns = QStringLiteral("'', '', '', ");

} // namespace

DbResult<QList<TranscriptionEntry>> HistoryDatabase::entries(const QDateTime& since)
{
    // The false keeps Qt from opening a closed connection by itself.
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    QString statement = kSelectEntry + (m_editColumns ? kEditColumns : kNoEditColumns) +
                        (m_hasStyle ? QStringLiteral("e.style ") : QStringLiteral("'' ")) +
                        QStringLiteral("FROM entries e");
    if (since.isValid())
        statement += QStringLiteral(" WHERE e.timestamp_ms >= ?");
    // The order is that of insertion, not of timestamps: an entry added last comes first even if
    // its time is earlier.
    statement += QStringLiteral(" ORDER BY e.rowid DESC");
    query.prepare(statement);
    if (since.isValid())
        query.addBindValue(since.toMSecsSinceEpoch());
    if (!query.exec())
        return unexpected(errorOf(query.lastError()));
    QList<TranscriptionEntry> result;
    while (query.next())
        result.append(entryFrom(query));
    // next() returns false both at the end and on a read error; without this check a list cut
    // short would pass for the whole history.
    if (query.lastError().isValid())
        return unexpected(errorOf(query.lastError()));
    return result;
}

DbResult<bool> HistoryDatabase::hasStyleColumn()
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    // count(*) gives one row even when the column is missing, so having no row at all is a
    // failure, not a "no".
    if (!query.exec(QStringLiteral("SELECT count(*) FROM pragma_table_info('entries') WHERE name = 'style'")) ||
        !query.next())
        return unexpected(errorOf(query.lastError()));
    return query.value(0).toInt() > 0;
}

DbResult<bool> HistoryDatabase::addStyleColumn()
{
    const DbResult<bool> present = hasStyleColumn();
    if (!present || present.value())
        return present;
    return exec(QStringLiteral("ALTER TABLE entries ADD COLUMN style TEXT NOT NULL DEFAULT ''"));
}

// Folds one row per day and model into one record per day. A day with 10 s under one model and 5 s
// under another ends with audioSeconds 15 and two entries in audioSecondsByModel, 10 and 5.
DbResult<DailyTotals> HistoryDatabase::totals()
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT day, model, sum(transcriptions), sum(words), sum(audio_seconds) "
                                   "FROM daily_totals GROUP BY day, model")))
        return unexpected(errorOf(query.lastError()));
    DailyTotals result;
    while (query.next()) {
        const QDate day = QDate::fromString(query.value(0).toString(), Qt::ISODate);
        if (!day.isValid())
            continue;
        DayTotals& totals = result[day];
        const double seconds = query.value(4).toDouble();
        totals.transcriptions += query.value(2).toInt();
        totals.words += query.value(3).toLongLong();
        totals.audioSeconds += seconds;
        totals.audioSecondsByModel[query.value(1).toString()] += seconds;
    }
    return result;
}

// Damage is reported in the value, one finding per line; an error means only that the check could
// not run.
DbResult<QString> HistoryDatabase::integrityCheck()
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(QStringLiteral("PRAGMA integrity_check")))
        return unexpected(errorOf(query.lastError()));
    QStringList found;
    while (query.next())
        found << query.value(0).toString();
    return found.join(QLatin1Char('\n'));
}

QString HistoryDatabase::matchExpression(const QString& typed)
{
    QStringList terms;
    // Quoted, a word is only a word: FTS5's operators (AND, NOT, *, -, ") lose their meaning.
    for (const QString& word : historysearch::wordsOf(typed))
        terms << QLatin1Char('"') + word + QStringLiteral("\"*");
    // Terms separated by a space are an implicit AND in FTS5. Words hello and wor become "hello"*
    // "wor"*, which matches "hello world" but not "hello" alone.
    return terms.join(QLatin1Char(' '));
}

DbResult<QList<QUuid>> HistoryDatabase::search(const QString& typed)
{
    const QString match = matchExpression(typed);
    // FTS5 rejects an empty expression as a syntax error, so this case is answered without a
    // query.
    if (match.isEmpty())
        return QList<QUuid>();
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    // The index shares its rowids with entries, which is what the join relies on. The name before
    // MATCH is the hidden column FTS5 names after the table, so it works beside the alias f.
    query.prepare(QStringLiteral("SELECT e.id FROM entries_fts f JOIN entries e ON e.rowid = f.rowid "
                                 "WHERE entries_fts MATCH ?"));
    query.addBindValue(match);
    if (!query.exec())
        return unexpected(errorOf(query.lastError()));
    QList<QUuid> result;
    while (query.next())
        result.append(QUuid::fromString(query.value(0).toString()));
    return result;
}

} // namespace dictra
