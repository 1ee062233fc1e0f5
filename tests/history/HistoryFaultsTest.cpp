// SPDX-License-Identifier: MIT
// HistoryStore against hostile preference values and data folders that refuse writes: what
// cannot be read is kept aside once, one bad entry costs only itself, and a failed write keeps
// the entries, tells the user once and is retried.
#include "HistoryTestSupport.h"
#include "core/history/HistoryStore.h"
#include "fakes/FakeClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dictra {
namespace {

// HistoryStore is opened on unusable preference values, on entries that share an id and on a full
// disk, and the tests compare what it holds in memory with what is on disk. Bad values arrive
// through the preference functions or by rewriting the settings file, and several stores in a row
// then open the same files. The full disk is a small tmpfs mounted over the data folder, which
// needs the right to mount. Files outlive a test, so SetUp() clears them first.
const test::FixedZoneAndLocale fixedZone;

using test::logMessages;

QString settingsFolder()
{
    return QFileInfo(prefs::storePath()).absolutePath();
}

// The folder is listed anew on each call, so the count reflects the copies on disk at that moment.
QStringList backups()
{
    return QDir(settingsFolder()).entryList({QStringLiteral("dictradesk_history.corrupt-*")}, QDir::Files);
}

// A missing file and an empty one both give an empty array, so comparing the result with expected
// bytes also fails when the file is not there.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the settings file as a hand edit would. A fresh modification time makes the
// preference store read it again.
void writeSettingsFile(const QByteArray& line)
{
    // The counter lives across calls, so no two edits in a run get the same modification time.
    static int edits = 0;
    const QString path = prefs::storePath();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The line is written without any escaping. QSettings reads keys under [General] as keys
    // without a group.
    file.write("[General]\n" + line + "\n");
    file.close();
    // UTIME_OMIT leaves the access time alone. The modification time moves on by 10 seconds per
    // edit, ending in 010 for the first and 020 for the second, so two quick edits still differ.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000 + ++edits * 10, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// SetUp() runs before each test, and the test over stored values calls it again for each of its
// cases, so it has to work on folders already in use.
class HistoryFaultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::clearPreferences();
        test::clearDebugLog();
        for (const QString& name : backups())
            QFile::remove(QDir(settingsFolder()).filePath(name));
    }
    test::FakeClock clock{QDateTime(QDate(2025, 3, 12), QTime(9, 30), Qt::LocalTime)};
};

TEST_F(HistoryFaultsTest, StoredValuesTheLoaderCannotUseAreKeptAsideOnce)
{
    const QDateTime now = clock.now();
    const TranscriptionEntry good = test::entryAt(now.addSecs(-60), QStringLiteral("good"));
    // Five seconds inside the tolerance, so this entry must be kept although it lies ahead of the
    // clock; the one an hour ahead must not.
    const TranscriptionEntry soon = test::entryAt(now.addSecs(HistoryStore::kFutureToleranceSecs - 5));
    const TranscriptionEntry future = test::entryAt(now.addSecs(3600), QStringLiteral("from the future"));
    QByteArray mixed = historyjson::encode({good, future, soon}).value();
    // The match is the first boundary between two entries, and 2 characters further is just behind
    // its comma. The broken entry with its own comma thus lands between `good` and `future`.
    mixed.insert(mixed.indexOf("},{") + 2, R"({"id":"broken","text":"lost?"},)");

    struct Case {
        const char* name;
        QByteArray iniLine; // empty: `stored` is written as the history data
        QByteArray stored;  // the bytes the copy kept aside holds
        int kept;
    };
    // The first four cases expect the text after the equals sign unchanged, the fifth the bytes
    // that the escapes stand for. The last expects the whole array, good entries included.
    const Case cases[] = {
        {"an INI list, from a hand-edited JSON array",
         R"(dictradesk_history=[{"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301"}, {"text":"b"}])",
         R"([{"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301"}, {"text":"b"}])", 0},
        {"a number", "dictradesk_history=42", "42", 0},
        {"garbage text", "dictradesk_history=#not json at all", "#not json at all", 0},
        {"a typed value", "dictradesk_history=@Point(1 2)", "@Point(1 2)", 0},
        {"bytes that are no JSON", R"(dictradesk_history=@ByteArray(\xff\xfe))", "\xff\xfe", 0},
        {"entries that are broken or dated in the future among good ones", {}, mixed, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.iniLine.isEmpty())
            prefs::writeData(QString::fromLatin1(prefs::kHistory), c.stored);
        else
            writeSettingsFile(c.iniLine);

        // Three starts over the same files: a copy made again on a later start would raise the
        // count above 1.
        for (int start = 0; start < 3; ++start) {
            HistoryStore store(clock);
            store.flush();
            EXPECT_EQ(store.entries().size(), c.kept);
            ASSERT_EQ(backups().size(), 1) << logMessages().join('\n').toStdString();
        }
        EXPECT_EQ(readFile(QDir(settingsFolder()).filePath(backups().front())), c.stored);
        // Moved in on the first start; the preference is gone after the second, the copy stays.
        EXPECT_FALSE(prefs::readValue(QString::fromLatin1(prefs::kHistory)).isValid());
        if (c.kept > 0) {
            // The order is that of the preference, not of the times: `soon` is newer than `good`
            // but stays second.
            EXPECT_EQ(test::storedEntries(), (QList<TranscriptionEntry>{good, soon}));
        }
        HistoryStore store(clock);
        store.addEntry(QStringLiteral("fresh"));
        store.flush();
        EXPECT_EQ(test::storedEntries().size(), c.kept + 1);
        EXPECT_EQ(backups().size(), 1);
    }
}

TEST_F(HistoryFaultsTest, DeletingRemovesExactlyOneOfTheEntriesSharingAnId)
{
    const TranscriptionEntry first = test::entryAt(clock.now().addSecs(-30), QStringLiteral("first"));
    TranscriptionEntry sameId = test::entryAt(clock.now().addSecs(-20), QStringLiteral("same id"));
    sameId.id = first.id;
    // Two entries are identical and a third shares only their id. Deleting `first` must pass over
    // `sameId` and take one of the twins, leaving {sameId, first}; matching by id alone would
    // remove the wrong entry.
    test::storeHistory({sameId, first, first});

    HistoryStore store(clock);
    store.deleteEntry(first);
    EXPECT_EQ(store.entries(), (QList<TranscriptionEntry>{sameId, first}));
    store.deleteEntry(sameId);
    EXPECT_EQ(store.entries(), QList<TranscriptionEntry>{first});
    store.flush();
    EXPECT_EQ(HistoryStore(clock).entries(), QList<TranscriptionEntry>{first});
}

// The data folder on a small tmpfs of its own that the test can make refuse writes.
class UnwritableSettingsFolder {
public:
    UnwritableSettingsFolder() : m_folder(QFileInfo(HistoryStore::defaultDatabasePath()).absolutePath())
    {
        QDir().mkpath(m_folder);
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", 0, "size=1m,mode=0700") == 0;
        // errno is saved at once, because later calls may overwrite it. It has a meaning only when
        // the mount failed.
        m_error = errno;
    }
    ~UnwritableSettingsFolder()
    {
        QFile::remove(fillerPath());
        // MNT_DETACH takes the folder out of the tree even while files on it are still open.
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    int error() const { return m_error; }

    // Fills the folder to the last byte.
    bool fill()
    {
        const int fd = ::open(QFile::encodeName(fillerPath()).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'f');
        // A short write still returns more than 0, so the loop goes on until not one more byte
        // fits.
        while (::write(fd, block.constData(), size_t(block.size())) > 0) {
        }
        // Read before close(), which may change errno. Any other reason for the loop to end counts
        // as a failure to fill the folder.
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

TEST_F(HistoryFaultsTest, FailedWritesKeepTheEntriesTellTheUserOnceAndAreRetried)
{
    struct Case {
        const char* name;
        bool (*refuse)(UnwritableSettingsFolder&);
        bool (*allow)(UnwritableSettingsFolder&);
        const char* cause;
    };
    // (A tmpfs holding the open database cannot be remounted read-only; a folder that is read-only
    // from the start is HistoryMigrationTest's.)
    const Case cases[] = {
        {"full", [](UnwritableSettingsFolder& f) { return f.fill(); },
         [](UnwritableSettingsFolder& f) { return f.empty(); }, "No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the store, so the store is destroyed first and closes its database while
        // the folder is still mounted.
        UnwritableSettingsFolder folder;
        ASSERT_TRUE(folder.mounted()) << "mounting a tmpfs needs root: " << std::strerror(folder.error());
        HistoryStore store(clock);
        QSignalSpy failed(&store, &HistoryStore::saveFailed);
        store.addEntry(QStringLiteral("before"));
        store.flush();
        EXPECT_EQ(failed.count(), 0);

        ASSERT_TRUE(c.refuse(folder));
        // Two entries with a flush each make two failing writes, but the signal may come only
        // once.
        store.addEntry(QStringLiteral("duringA"));
        store.flush();
        store.addEntry(QStringLiteral("duringB"));
        store.flush();
        ASSERT_EQ(failed.count(), 1);
        const QString message = failed.front().front().toString();
        EXPECT_TRUE(message.contains(QString::fromLatin1(c.cause))) << message.toStdString();
        EXPECT_EQ(store.entries().size(), 3);
        EXPECT_EQ(test::storedEntries().size(), 1);

        ASSERT_TRUE(c.allow(folder));
        // One successful write has to bring in the entries that failed before as well, so the disk
        // goes from 1 entry to 4, newest first.
        store.addEntry(QStringLiteral("after"));
        store.flush();
        EXPECT_EQ(failed.count(), 1);
        QStringList onDisk;
        for (const TranscriptionEntry& entry : test::storedEntries())
            onDisk << entry.text;
        EXPECT_EQ(onDisk, (QStringList{"after", "duringB", "duringA", "before"}));
    }
}

} // namespace
} // namespace dictra
