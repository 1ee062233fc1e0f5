// SPDX-License-Identifier: MIT
#include "core/history/HistoryOpening.h"

#include "core/DebugLog.h"
#include "core/LogCategories.h"
#include "core/history/HistoryDatabase.h"
#include "core/history/LegacyHistory.h"
#include "core/settings/file/SettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace dictra::historyopening {

namespace {

// The mark in the database's meta table: when the preference history was moved in.
const QString kMigratedKey = QStringLiteral("legacyMigrated");

// Renames the database and its companion files, and hands the name used back in aside for the
// message to the user. The connection must be closed before this, since the files are moved from
// under their old names.
bool moveAside(const QString& path, const QDateTime& now, QString& aside)
{
    aside = asidePath(path, now);
    // The time in the name has whole seconds only, so a second move within the same second gets
    // "-1", then "-2", instead of meeting the earlier copy.
    for (int attempt = 1; QFileInfo::exists(aside); ++attempt)
        aside = asidePath(path, now) + QStringLiteral("-%1").arg(attempt);
    if (!QFile::rename(path, aside))
        return false;
    // SQLite finds these files by adding the suffix to the database's name. The -wal file may hold
    // commits not yet in the main file, so it has to follow it under the new name, and must not
    // stay to be taken for the new database's log.
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString companion = path + QLatin1String(suffix);
        if (QFileInfo::exists(companion))
            QFile::rename(companion, aside + QLatin1String(suffix));
    }
    return true;
}

// The preference history read as it is, for a run without the database.
HistoryOpenOutcome withoutDatabase(const HistoryOpenRequest& request, const QString& why)
{
    HistoryOpenOutcome outcome;
    const LegacyHistory legacy = legacyhistory::read(request.legacyKey, request.latest);
    outcome.entries = legacy.entries;
    // Only the returned list is trimmed; the stored preference is not touched. The totals are
    // counted after this, so here they cover just the entries shown, whereas the database keeps
    // totals of removed entries too.
    if (request.cutoff.isValid())
        outcome.entries.removeIf([&](const TranscriptionEntry& e) { return e.timestamp < request.cutoff; });
    outcome.totals = totalsOf(outcome.entries);
    outcome.problem =
        legacy.entries.isEmpty()
            ? QCoreApplication::translate(
                  "HistoryOpening", "The history cannot be kept: %1. New entries are kept until DictraDesk quits.")
                  .arg(why)
            : QCoreApplication::translate(
                  "HistoryOpening",
                  "The history cannot be kept: %1. The earlier history is shown as it was; new entries "
                  "are kept until DictraDesk quits.")
                  .arg(why);
    qCInfo(lcHistory).noquote() << QStringLiteral("[HistoryStore] Running without the database: ") + why;
    return outcome;
}

// The kept history of a database another process holds, for this run; empty problem when it
// could not be read either.
HistoryOpenOutcome readWhileLocked(HistoryDatabase& database)
{
    HistoryOpenOutcome outcome;
    const DbResult<QList<TranscriptionEntry>> entries = database.entries();
    // The totals are read only if the entries were; otherwise an empty placeholder stands in, and
    // the check below returns on the entries' failure.
    const DbResult<DailyTotals> totals = entries ? database.totals() : DbResult<DailyTotals>(DailyTotals());
    if (!entries || !totals)
        return outcome;
    outcome.entries = entries.value();
    outcome.totals = totals.value();
    outcome.problem = QCoreApplication::translate("HistoryOpening",
                                                  "The history cannot be changed: %1 is in use by another program. It "
                                                  "is shown as it is; new entries are kept until DictraDesk quits.")
                          .arg(database.path());
    qCInfo(lcHistory).noquote() << QStringLiteral(
        "[HistoryStore] Running without writing to the database: it is locked");
    return outcome;
}

// Gives the reason that withoutDatabase() puts into its message. For an unavailable file it probes
// the folder, since the system's own reason says more than SQLite's; if the probe finds nothing
// wrong, the general text at the end is used.
QString describe(const HistoryDatabase& database, const HistoryDbError& error)
{
    if (error.kind == HistoryDbError::Kind::unavailable) {
        const QString folder = QFileInfo(database.path()).absolutePath();
        if (const QString why = whyUnwritable(folder); !why.isEmpty())
            return why;
    }
    if (error.kind == HistoryDbError::Kind::locked)
        return QCoreApplication::translate("HistoryOpening", "%1 is in use by another program").arg(database.path());
    return QStringLiteral("%1 (%2)").arg(error.description, database.path());
}

// Moves the preference history in, once; removes the preference once the database has opened
// on a later start.
DbResult<int> migrate(HistoryDatabase& database, const HistoryOpenRequest& request)
{
    // importEntries() writes this mark in the same transaction as the entries, so its presence
    // proves the move was completed. The preference copy therefore outlives the start that moved
    // it and is removed only after a later open.
    if (database.meta(kMigratedKey)) {
        if (settingsfile::read(request.legacyKey).isValid()) {
            settingsfile::remove(request.legacyKey);
            qCInfo(lcHistory).noquote() << QStringLiteral("[HistoryStore] Removed the preference copy of the history");
        }
        return -1;
    }
    // A new database that replaced a damaged one has no mark either, so a preference copy that
    // still exists is moved in again.
    const LegacyHistory legacy = legacyhistory::read(request.legacyKey, request.latest);
    if (legacy.present && !legacy.readable)
        qCInfo(lcHistory).noquote() << QStringLiteral("[HistoryStore] Failed to load: ") + legacy.error;
    for (const QString& skipped : legacy.skipped)
        qCInfo(lcHistory).noquote() << QStringLiteral("[HistoryStore] Skipped an unreadable entry: ") + skipped;
    // The copy must be made before the import: the import sets the mark, and with the mark set the
    // next start deletes the preference. If copying fails, nothing is imported and the preference
    // stays as it was.
    if (legacy.present && (!legacy.readable || !legacy.skipped.isEmpty())) {
        // The preference goes away on a later start: what could not be moved stays in a copy.
        if (!legacyhistory::keepCopy(request.legacyKey, legacy.bytes, request.now))
            return unexpected(HistoryDbError{
                HistoryDbError::Kind::unavailable,
                QCoreApplication::translate("HistoryOpening",
                                            "the unreadable part of the earlier history could not be copied aside")});
    }
    const QString mark = request.now.toUTC().toString(Qt::ISODateWithMs);
    // Runs even with no entries to move, because the mark must be set for later starts to skip
    // this step.
    if (auto imported = database.importEntries(legacy.entries, kMigratedKey, mark); !imported)
        return unexpected(imported.error());
    if (legacy.present) {
        qCInfo(lcHistory).noquote() << QStringLiteral("[HistoryStore] Moved %1 entries from the preferences into %2")
                                           .arg(legacy.entries.size())
                                           .arg(database.path());
    }
    // 0 means a preference was there but gave no entries; -1 means there was nothing to move.
    return legacy.present ? int(legacy.entries.size()) : -1;
}

} // namespace

// Uses UTC without colons, so "history.db" at 12:30:00 UTC on 1 May 2024 gives
// "history.db.corrupt-20240501T123000Z".
QString asidePath(const QString& path, const QDateTime& now)
{
    return path + QStringLiteral(".corrupt-") + now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

// Counts totals from a list of entries, for runs that have no daily_totals table to read. Entries
// without a model are summed under the empty name, as they are in the table.
DailyTotals totalsOf(const QList<TranscriptionEntry>& entries)
{
    DailyTotals totals;
    LocalDays days;
    for (const TranscriptionEntry& entry : entries) {
        DayTotals& day = totals[days.dayOf(entry.timestamp)];
        ++day.transcriptions;
        day.words += entry.wordCount;
        // An unknown or negative duration counts as 0 seconds, though the entry still counts as a
        // transcription. With 0.0 as the first argument, std::max also turns NaN into 0, which
        // would otherwise spoil the day's sum.
        const double seconds = std::max(0.0, entry.duration.value_or(0.0));
        day.audioSeconds += seconds;
        day.audioSecondsByModel[entry.model.value_or(QString())] += seconds;
    }
    return totals;
}

// Finds out by really writing a small file, as permission bits alone do not show a full disk or a
// read-only mount. Returns an empty string when the write succeeds, otherwise the system's reason
// with the folder.
QString whyUnwritable(const QString& folder)
{
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".dictradesk-write-probe")));
    // O_TRUNC reuses a probe file left by an interrupted run, and O_NOFOLLOW refuses a symbolic
    // link at that name, so no other file is emptied through it.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    int error = 0;
    if (fd < 0) {
        error = errno;
    } else {
        // Creating an empty file can succeed on a full disk. A block of real data followed by
        // fsync makes the file system find the space now and report it if there is none.
        const QByteArray block(64 * 1024, '\0');
        // A short write is not a failed call and sets no errno; if errno is 0, the disk is taken
        // to be full.
        if (::write(fd, block.constData(), size_t(block.size())) != block.size() || ::fsync(fd) != 0)
            error = errno != 0 ? errno : ENOSPC;
        ::close(fd);
        ::unlink(path.constData());
    }
    if (error == 0)
        return {};
    return QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(std::strerror(error)), folder);
}

// Opens the database, moves the preference history in, drops entries past the cutoff and loads
// what is left. When that fails it falls back in steps: a locked database is shown as it is, a
// damaged one is set aside and replaced, and anything else leaves a run without the database. Each
// way out returns an outcome, and stored is set to true only when every step worked.
HistoryOpenOutcome open(HistoryDatabase& database, const HistoryOpenRequest& request)
{
    const QString folder = QFileInfo(database.path()).absolutePath();
    if (!QDir().mkpath(folder)) {
        // The folder does not exist, so its parent is probed for the reason; if the parent can be
        // written, the general message is used.
        const QString why = whyUnwritable(QFileInfo(folder).absolutePath());
        return withoutDatabase(
            request, why.isEmpty()
                         ? QCoreApplication::translate("HistoryOpening", "the folder %1 cannot be created").arg(folder)
                         : why);
    }

    QString movedAside;
    // The second pass is reached only after a damaged file was moved aside, and it works on a new
    // file. Damage found again ends in withoutDatabase(), so this cannot loop.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // These start as successes and are replaced as each step runs. A step that was skipped
        // never looks like the one that failed.
        DbResult<int> migrated = -1;
        DbResult<bool> opened = database.open();
        DbResult<QList<TranscriptionEntry>> entries = QList<TranscriptionEntry>();
        DbResult<DailyTotals> totals = DailyTotals();
        if (opened) {
            migrated = migrate(database, request);
            // Comes after the move, so that old entries just brought in are removed too. Their
            // share of the daily totals stays.
            if (migrated && request.cutoff.isValid()) {
                const DbResult<int> cleaned = database.removeOlderThan(request.cutoff);
                // Stored in migrated so that the reads below are skipped and the error is picked
                // up by the same chain.
                if (!cleaned)
                    migrated = unexpected(cleaned.error());
                else if (cleaned.value() > 0)
                    qCInfo(lcHistory).noquote()
                        << QStringLiteral("[HistoryStore] Cleaned %1 old entries").arg(cleaned.value());
            }
            if (migrated)
                entries = database.entries();
            if (migrated && entries)
                totals = database.totals();
        }
        // Takes the first failure in the order the steps ran; it points into this pass's locals,
        // so it is valid only until the pass ends.
        const HistoryDbError* error = !opened     ? &opened.error()
                                      : !migrated ? &migrated.error()
                                      : !entries  ? &entries.error()
                                      : !totals   ? &totals.error()
                                                  : nullptr;
        if (!error) {
            HistoryOpenOutcome outcome;
            outcome.stored = true;
            outcome.entries = std::move(entries.value());
            outcome.totals = std::move(totals.value());
            outcome.migrated = migrated.value();
            if (!movedAside.isEmpty())
                outcome.problem = QCoreApplication::translate(
                                      "HistoryOpening",
                                      "The history database was damaged. It is kept as %1 and a new one was started.")
                                      .arg(movedAside);
            return outcome;
        }
        qCInfo(lcHistory).noquote()
            << QStringLiteral("[HistoryStore] Cannot open %1: %2").arg(database.path(), error->description);
        const HistoryDbError failure = *error;
        // Reading needs a working connection, so this is tried only when open() itself succeeded
        // and a later step met the lock.
        if (failure.kind == HistoryDbError::Kind::locked && opened) {
            // Another process writes: what is kept can still be read (WAL), just not changed.
            if (HistoryOpenOutcome readOnly = readWhileLocked(database); !readOnly.problem.isEmpty()) {
                database.close();
                return readOnly;
            }
        }
        // Closed before any rename, so that SQLite no longer holds the files that moveAside()
        // moves.
        database.close();
        // Only damage justifies starting a new file. For a full disk or missing permission the
        // existing database stays where it is, and the next start can try it again.
        if (failure.kind != HistoryDbError::Kind::corrupt || attempt > 0)
            return withoutDatabase(request, describe(database, failure));
        // Damaged: kept under another name, never overwritten; then a new file.
        if (!moveAside(database.path(), request.now, movedAside)) {
            return withoutDatabase(
                request, QCoreApplication::translate("HistoryOpening", "%1 is damaged and could not be moved aside")
                             .arg(database.path()));
        }
        qCInfo(lcHistory).noquote() << QStringLiteral("[HistoryStore] Moved the damaged database aside to ") +
                                           movedAside;
    }
    return withoutDatabase(
        request, QCoreApplication::translate("HistoryOpening", "%1 could not be opened").arg(database.path()));
}

} // namespace dictra::historyopening
