// SPDX-License-Identifier: MIT
// The move from the preference history into the database: once, entry for entry, the preference
// kept as it was until a later start has opened the database; a data folder that refuses writes
// leaves the preference history readable and says so; a damaged database is kept aside and
// reported, a locked one reported and left alone.
#include "HistoryTestSupport.h"
#include "core/history/HistoryStore.h"
#include "fakes/FakeClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <numeric>
#include <sys/mount.h>
#include <unistd.h>

namespace dictra {
namespace {

// A start of the program is played by building a HistoryStore, and the tests run several starts
// over the same files. The history is put into the preferences, the constructor moves it, and the
// result is checked from four sides: the store, the database, the preference with its copies, and
// the debug log. Trouble comes from a tmpfs mounted over the data folder, from a file at the
// database path that is no history, or from a second SQLite connection holding a lock. What a test
// wants to find must therefore be in place before the store is built.
const test::FixedZoneAndLocale fixedZone;

using test::logMessages;

QString dataFolder()
{
    return QFileInfo(HistoryStore::defaultDatabasePath()).absolutePath();
}

// Copies of the database lie in the data folder, while copies of the preference lie beside the
// settings file; hence the two helpers.
QStringList asideCopies()
{
    return QDir(dataFolder()).entryList({QStringLiteral("history.sqlite3.corrupt-*")}, QDir::Files);
}

QStringList preferenceCopies()
{
    return QDir(QFileInfo(prefs::storePath()).absolutePath())
        .entryList({QStringLiteral("dictradesk_history.corrupt-*")}, QDir::Files);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // The data folder need not exist yet when a test puts a file there before any store was
    // opened.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The test of the move and those of refused writes and damaged files call SetUp() again for each
// case, since their cases share one test body.
class HistoryMigrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::clearPreferences();
        test::clearDebugLog();
        const QDir settings(QFileInfo(prefs::storePath()).absolutePath());
        for (const QString& name : preferenceCopies())
            QFile::remove(settings.filePath(name));
    }

    // Three entries a day for seven days, newest first, some with a duration.
    QList<TranscriptionEntry> week() const
    {
        QList<TranscriptionEntry> entries;
        // With the clock at 9:30, the entries of a day lie at 9:29, 9:19 and 9:09, so none slips
        // into the day before. That makes 21 entries in all.
        for (int day = 0; day < 7; ++day) {
            for (int i = 0; i < 3; ++i) {
                // The text holds an umlaut, a slash and quotation marks, which have to survive
                // both the JSON and the database.
                TranscriptionEntry entry =
                    test::entryAt(clock.now().addDays(-day).addSecs(-600 * i - 60),
                                  QStringLiteral("day %1 entry %2 über / \"quoted\"").arg(day).arg(i));
                // The duration differs from day to day, 3.25 to 9.25, so entries that got mixed up
                // would not compare equal.
                if (i == 1)
                    entry.duration = 3.25 + day;
                if (i == 2)
                    entry.model = QStringLiteral("gpt-4o-mini-transcribe");
                entries << entry;
            }
        }
        return entries;
    }

    test::FakeClock clock{QDateTime(QDate(2025, 3, 12), QTime(9, 30), Qt::LocalTime)};
};

TEST_F(HistoryMigrationTest, APreferenceWeekMovesInOnceEntryForEntry)
{
    const QList<TranscriptionEntry> entries = week();
    // The id is replaced in the encoded text, so the search below has to use the form that
    // encode() writes: upper case and without braces.
    QByteArray withCorrupt = historyjson::encode(entries).value();
    // One entry whose id is no UUID: it cannot be moved, everything else is.
    withCorrupt.replace(entries.at(4).id.toString(QUuid::WithoutBraces).toUpper().toLatin1(), "not-a-uuid");
    // Index 4 is the second entry of the second day (1 * 3 + 1). Its day keeps two other entries,
    // so the streak is 7 in both cases.
    QList<TranscriptionEntry> withoutFourth = entries;
    withoutFourth.removeAt(4);
    struct Case {
        const char* name;
        QByteArray stored;
        QList<TranscriptionEntry> moved;
    };
    const Case cases[] = {
        {"a clean week", historyjson::encode(entries).value(), entries},
        {"a week with a corrupt entry", withCorrupt, withoutFourth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        prefs::writeData(HistoryStore::legacyKey(), c.stored);
        // The sum is checked again after each start; moving the history in twice would double it.
        const int words = std::accumulate(c.moved.cbegin(), c.moved.cend(), 0,
                                          [](int sum, const TranscriptionEntry& e) { return sum + e.wordCount; });

        {
            // The block closes the store before the database is read. There is no flush(), so the
            // move must reach the disk without one.
            HistoryStore first(clock);
            EXPECT_TRUE(first.isStored());
            EXPECT_TRUE(first.problem().isEmpty()) << first.problem().toStdString();
            EXPECT_EQ(first.entries(), c.moved);
            EXPECT_EQ(first.totalWords(), words);
            EXPECT_EQ(first.currentStreak(), 7);
        }
        EXPECT_EQ(test::storedEntries(), c.moved);
        EXPECT_EQ(
            logMessages().filter(QStringLiteral("Moved %1 entries from the preferences").arg(c.moved.size())).size(), 1)
            << logMessages().join('\n').toStdString();
        // Untouched until the database has opened on a later start.
        EXPECT_EQ(test::storedHistory(), c.stored);
        // One entry fewer than the original 21 marks the case with the corrupt entry.
        const bool corrupt = c.moved.size() != entries.size();
        ASSERT_EQ(preferenceCopies().size(), corrupt ? 1 : 0);
        if (corrupt) {
            // The copy holds the whole preference as it was, not just the entry that could not be
            // read.
            EXPECT_EQ(readFile(QDir(QFileInfo(prefs::storePath()).absolutePath()).filePath(preferenceCopies().front())),
                      c.stored);
            // The log counts from 0, so "Entry 4" is the one at index 4.
            EXPECT_EQ(logMessages().filter(QStringLiteral("Skipped an unreadable entry: Entry 4")).size(), 1);
        }

        // The second start finds the database and drops the preference; the third has the database
        // alone to read from.
        for (int start = 2; start <= 3; ++start) {
            SCOPED_TRACE(start);
            // Without this the message from the first start would still be found below.
            test::clearDebugLog();
            HistoryStore again(clock);
            EXPECT_EQ(again.entries(), c.moved);
            EXPECT_EQ(again.totalWords(), words); // counted once
            EXPECT_TRUE(logMessages().filter(QStringLiteral("Moved")).isEmpty());
            EXPECT_FALSE(prefs::readValue(HistoryStore::legacyKey()).isValid());
        }
        EXPECT_EQ(test::storedEntries(), c.moved);
    }
}

TEST_F(HistoryMigrationTest, AnUnreadablePreferenceIsCopiedAsideAndLeftInPlace)
{
    // The last byte spoils the JSON as a whole, so the value is refused before any single entry
    // and its id are looked at.
    const QByteArray garbage = "[{\"id\":\"not a uuid\",\"text\":\"precious words\"}] \xff";
    prefs::writeData(HistoryStore::legacyKey(), garbage);
    {
        HistoryStore store(clock);
        EXPECT_TRUE(store.isStored());
        EXPECT_TRUE(store.entries().isEmpty());
        store.addEntry(QStringLiteral("fresh start"));
    }
    // Nothing could be moved, so the preference must stay, although the store works and has taken
    // a new entry.
    EXPECT_EQ(test::storedHistory(), garbage);
    EXPECT_EQ(logMessages().filter(QStringLiteral("Failed to load: The data is not valid JSON")).size(), 1);
    ASSERT_EQ(preferenceCopies().size(), 1);
    // The name carries the time in UTC: the clock's 9:30 local time is 08:30 there, as the fixed
    // zone is one hour ahead.
    EXPECT_EQ(preferenceCopies().front(), QStringLiteral("dictradesk_history.corrupt-20250312T083000000Z.json"));
    EXPECT_EQ(readFile(QDir(QFileInfo(prefs::storePath()).absolutePath()).filePath(preferenceCopies().front())),
              garbage);
    EXPECT_EQ(test::storedEntries().size(), 1);
}

// The data folder on a small tmpfs of its own that the test can make refuse writes.
class DataFolderMount {
public:
    // The new tmpfs is empty and hides what the data folder held, so a store opened on it finds no
    // database.
    DataFolderMount() : m_folder(dataFolder())
    {
        QDir().mkpath(m_folder);
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", 0, "size=1m,mode=0700") == 0;
        m_error = errno;
    }
    ~DataFolderMount()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    const char* error() const { return std::strerror(m_error); }
    bool setReadOnly(bool readOnly)
    {
        // MS_REMOUNT changes the flags of the existing mount and keeps its files. Switching to
        // read-only fails while a file there is open for writing, so it has to happen before a
        // store opens its database.
        const unsigned long flags = readOnly ? (MS_REMOUNT | MS_RDONLY) : MS_REMOUNT;
        return ::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", flags, "size=1m,mode=0700") == 0;
    }
    bool fill()
    {
        const int fd = ::open(QFile::encodeName(fillerPath()).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'f');
        while (::write(fd, block.constData(), size_t(block.size())) > 0) {
        }
        // errno is read before close() can change it, and only a full disk counts as success.
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }
    bool empty() { return QFile::remove(fillerPath()); }

private:
    QString fillerPath() const { return m_folder + QStringLiteral("/filler"); }
    QString m_folder;
    bool m_mounted = false;
    int m_error = 0;
};

TEST_F(HistoryMigrationTest, AFolderThatRefusesWritesKeepsThePreferenceHistoryReadable)
{
    struct Case {
        const char* name;
        bool (*refuse)(DataFolderMount&);
        bool (*allow)(DataFolderMount&);
        const char* cause;
    };
    // `cause` is the system's own text for the error, which must reach the user through problem().
    const Case cases[] = {
        {"read-only", [](DataFolderMount& f) { return f.setReadOnly(true); },
         [](DataFolderMount& f) { return f.setReadOnly(false); }, "Read-only file system"},
        {"full", [](DataFolderMount& f) { return f.fill(); }, [](DataFolderMount& f) { return f.empty(); },
         "No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const QList<TranscriptionEntry> entries = week();
        test::storeHistory(entries);
        // The raw bytes are kept, so that the later check notices a rewrite even if it held the
        // same entries.
        const QByteArray stored = test::storedHistory();
        // Mounted after the history was stored and before the store opens: the preference stays
        // readable while the database cannot be created.
        DataFolderMount folder;
        ASSERT_TRUE(folder.mounted()) << "mounting a tmpfs needs root: " << folder.error();
        ASSERT_TRUE(c.refuse(folder));
        {
            HistoryStore store(clock);
            EXPECT_FALSE(store.isStored());
            EXPECT_EQ(store.entries(), entries);
            EXPECT_TRUE(store.problem().contains(QString::fromLatin1(c.cause))) << store.problem().toStdString();
            EXPECT_TRUE(store.problem().contains(QStringLiteral("earlier history is shown")));
            store.addEntry(QStringLiteral("only in memory"));
            EXPECT_EQ(store.entries().size(), entries.size() + 1);
            // Three entries of the first day and the new one.
            EXPECT_EQ(store.todayEntryCount(), 4);
            // "memory" occurs in the new entry alone, so a single hit shows that search covers
            // entries that were never saved.
            store.search(QStringLiteral("memory"));
            EXPECT_EQ(store.shownEntries().size(), 1);
        }
        EXPECT_EQ(test::storedHistory(), stored);

        // Writable again: the next start moves the history in.
        ASSERT_TRUE(c.allow(folder));
        HistoryStore later(clock);
        EXPECT_TRUE(later.isStored()) << later.problem().toStdString();
        // The entry that lived in memory is gone with its store; the 21 from the preference are
        // what moves in.
        EXPECT_EQ(later.entries(), entries);
        EXPECT_EQ(test::storedEntries(), entries);
    }
}

// A SQLite file that belongs to some other program.
QByteArray foreignDatabase(const QString& path)
{
    {
        // The handle and the query end with this block, because removeDatabase() needs them gone.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
        db.setDatabaseName(path);
        // EXPECT is used because ASSERT can leave only functions that return nothing, and this one
        // returns the bytes.
        EXPECT_TRUE(db.open());
        QSqlQuery query(db);
        EXPECT_TRUE(query.exec(QStringLiteral("CREATE TABLE notes(body TEXT)")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
    // Read after the connection is closed, so these are the final bytes to compare with the copy
    // kept aside.
    return readFile(path);
}

// The bad file is at the path before the store opens, and the week is in the preferences, so one
// start has to set the file aside, create a new database and move the history in.
TEST_F(HistoryMigrationTest, ADamagedDatabaseIsKeptAsideAndReported)
{
    const QString path = HistoryStore::defaultDatabasePath();
    struct Case {
        const char* name;
        bool foreign;
    };
    for (const Case& c : {Case{"not a database", false}, Case{"another program's database", true}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        QByteArray bytes = "SQLite format 3\0garbage garbage garbage";
        bytes += QByteArray(5000, 'x');
        if (c.foreign)
            bytes = foreignDatabase(path);
        else
            writeFile(path, bytes);
        const QList<TranscriptionEntry> entries = week();
        test::storeHistory(entries);

        HistoryStore store(clock);
        EXPECT_TRUE(store.isStored());
        // problem() and isStored() are independent: the store writes to its new database and still
        // has something to report.
        EXPECT_TRUE(store.problem().contains(QStringLiteral("damaged"))) << store.problem().toStdString();
        ASSERT_EQ(asideCopies().size(), 1);
        EXPECT_TRUE(store.problem().contains(asideCopies().front()));
        // The copy must match byte for byte, in the foreign case too, so that the other program's
        // data is not lost.
        EXPECT_EQ(readFile(QDir(dataFolder()).filePath(asideCopies().front())), bytes);
        // The preference history, still there, fills the new database.
        EXPECT_EQ(store.entries(), entries);
    }
}

TEST_F(HistoryMigrationTest, ALockedDatabaseIsReportedAndLeftAlone)
{
    const QString path = HistoryStore::defaultDatabasePath();
    {
        HistoryStore first(clock);
        first.addEntry(QStringLiteral("kept"));
    }
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(path);
        ASSERT_TRUE(other.open());
        QSqlQuery lock(other);
        // Takes the write lock at once and holds it until the ROLLBACK below, so the store meets
        // it during its whole start.
        ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        // The row is never committed; it makes the other connection a writer with a change
        // pending.
        ASSERT_TRUE(lock.exec(QStringLiteral("INSERT INTO meta(key, value) VALUES ('other', 'writer')")));
        clock.advanceMs(8LL * 24 * 3600 * 1000); // the start has an old entry to remove: it must write

        HistoryStore store(clock);
        EXPECT_FALSE(store.isStored());
        EXPECT_TRUE(store.problem().contains(QStringLiteral("in use"))) << store.problem().toStdString();
        // A lock is no damage, so the file must not be moved away from the connection that uses
        // it.
        EXPECT_TRUE(asideCopies().isEmpty());
        // What is kept is read all the same; a new entry stays in memory.
        ASSERT_EQ(store.entries().size(), 1);
        EXPECT_EQ(store.entries().front().text, "kept");
        EXPECT_EQ(store.totalTranscriptions(), 1);
        store.addEntry(QStringLiteral("in memory"));
        EXPECT_EQ(store.entries().size(), 2);
        // Ends the transaction before the connection closes, which also discards the inserted row.
        ASSERT_TRUE(lock.exec(QStringLiteral("ROLLBACK")));
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    EXPECT_TRUE(QFileInfo::exists(path));
    // The lock is lifted before the store is destroyed, yet the store must not write then: the
    // count stays at 1, without "in memory".
    EXPECT_EQ(test::storedEntries().size(), 1);
}

} // namespace
} // namespace dictra
