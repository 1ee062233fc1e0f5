// SPDX-License-Identifier: MIT
// The columns HistoryDatabase added after its first schema: an edit's kind, instruction and
// selection. The schema version stays, so that earlier versions keep opening the file.
#include "core/history/HistoryDatabase.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace dictra {
namespace {

const QStringList kEditColumns = {QStringLiteral("kind"), QStringLiteral("instruction"), QStringLiteral("selection")};

} // namespace

DbResult<bool> HistoryDatabase::findEditColumns()
{
    QSqlQuery columns(QSqlDatabase::database(m_connection, false));
    if (!columns.exec(QStringLiteral("SELECT count(*) FROM pragma_table_info('entries') WHERE name IN "
                                     "('kind', 'instruction', 'selection')")) ||
        !columns.next())
        return unexpected(errorOf(columns.lastError()));
    m_editColumns = columns.value(0).toInt() == int(kEditColumns.size());
    columns.finish();
    return true;
}

DbResult<bool> HistoryDatabase::addEditColumns()
{
    if (auto found = findEditColumns(); !found || m_editColumns)
        return found;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        return unexpected(errorOf(db.lastError()));
    QStringList present;
    {
        QSqlQuery names(db);
        if (!names.exec(QStringLiteral("SELECT name FROM pragma_table_info('entries')"))) {
            HistoryDbError error = errorOf(names.lastError());
            rollback();
            return unexpected(error);
        }
        while (names.next())
            present << names.value(0).toString();
    }
    // Only those missing: a file may have some of them (written by a build that had fewer).
    for (const QString& column : kEditColumns) {
        if (present.contains(column))
            continue;
        if (auto added = exec(QStringLiteral("ALTER TABLE entries ADD COLUMN %1 TEXT NOT NULL DEFAULT ''").arg(column));
            !added) {
            rollback();
            return added;
        }
    }
    if (auto done = commit(); !done)
        return done;
    m_editColumns = true;
    return true;
}

} // namespace dictra
