// SPDX-License-Identifier: MIT
// HistoryStore: the JSON form of the preference history, add/delete/clean with their log lines,
// and that a killed writer loses at most the entry being written. Migration from the preferences
// and damaged databases: HistoryMigrationTest.cpp; hostile values and unwritable folders:
// HistoryFaultsTest.cpp; search, export and retention: HistorySearchTest.cpp.
#include "core/history/HistoryStore.h"

#include "HistoryTestSupport.h"
#include "fakes/FakeClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace dictra {
namespace {

// Checks how the history is turned into JSON and back, and how a store keeps it in a database. The
// JSON tests call encode and decode directly. The store tests that read the database back call
// flush() first, so that a second connection finds what the store holds in memory. The crash test
// starts this same program again as a child, kills it while it adds entries and examines the files
// it leaves. This constant sets Berlin time at start-up, before a test body asks for a local time.
const test::FixedZoneAndLocale fixedZone;

using test::logMessages;
using test::storedHistory;

// The result is a local time, so it depends on the zone that fixedZone has set; the
// daylight-saving test below relies on that.
QDateTime local(int y, int m, int d, int h, int min, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s, ms), Qt::LocalTime);
}

// Starts each test with cleared preferences, an empty debug log and no set-aside history files
// from an earlier test, so that exact log lines and entry counts can be expected.
class HistoryStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::clearPreferences();
        test::clearDebugLog();
        removeBackups();
    }
    static QString settingsFolder() { return QFileInfo(prefs::storePath()).absolutePath(); }
    static QStringList backups()
    {
        // entryList() returns bare file names, which is why removeBackups() joins them with the
        // folder again before it removes them.
        return QDir(settingsFolder()).entryList({QStringLiteral("dictradesk_history.corrupt-*")}, QDir::Files);
    }
    static void removeBackups()
    {
        for (const QString& name : backups())
            QFile::remove(QDir(settingsFolder()).filePath(name));
    }

    // The 250 ms are deliberate data: the restart test expects them back in the first entry's
    // timestamp, so a store that cut times to whole seconds would fail.
    test::FakeClock clock{local(2025, 3, 12, 9, 30, 15, 250)};
};

TEST(TranscriptionEntryTest, WordsAreSplitAtSpacesOnly)
{
    // Only U+0020 separates words, and a run of spaces counts once, also at either end. A newline,
    // a tab or a no-break space joins its neighbours into one word, while the lone slash in "a /
    // b" is a word of its own, which makes three.
    const std::pair<const char*, int> cases[] = {
        {"", 0},         {"   ", 0},      {"one", 1},          {"one  two ", 2}, {" one two  three ", 3},
        {"one\ntwo", 1}, {"one\ttwo", 1}, {"one\u00a0two", 1}, {"a / b", 3},
    };
    for (const auto& [text, words] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TranscriptionEntry::countWords(QString::fromUtf8(text)), words);
    }
}

TEST(HistoryJsonTest, EncodesTheEstablishedCompactForm)
{
    TranscriptionEntry plain;
    plain.id = QUuid::fromString(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301"));
    plain.text = QString::fromUtf8("a/b \"q\" Grüße\n");
    // Timestamps are written as seconds since 2001-01-01 00:00 UTC, so one second and 500 ms after
    // that moment becomes 1.5.
    plain.timestamp = QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1, 500), Qt::UTC);
    plain.wordCount = 3;
    TranscriptionEntry timed = plain;
    timed.id = QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-0000000000AB"));
    timed.text = QStringLiteral("x");
    // From 2001-01-01 to this day are 8771 days, or 757814400 s; 08:15:30 adds 29730 s, which
    // gives 757844130, and the 125 ms become .125. The fractions used here are exact in binary, so
    // the expected digits need no rounding.
    timed.timestamp = QDateTime(QDate(2025, 1, 6), QTime(8, 15, 30, 125), Qt::UTC);
    timed.duration = 2.75;
    timed.wordCount = 1;

    // The comparison is byte for byte: keys in alphabetical order, no blanks, the id in capitals
    // without braces, "/" escaped, umlauts as plain UTF-8 and a missing duration left out
    // altogether. The literal is split after \x9f because the "e" that follows is a hex digit and
    // would be read as part of the escape.
    const QByteArray expected =
        "[{\"id\":\"3F2504E0-4F89-41D3-9A0C-0305E82C3301\",\"text\":\"a\\/b \\\"q\\\" Gr\xc3\xbc\xc3\x9f"
        "e\\n\","
        "\"timestamp\":1.5,\"wordCount\":3},"
        "{\"duration\":2.75,\"id\":\"00000000-0000-0000-0000-0000000000AB\",\"text\":\"x\","
        "\"timestamp\":757844130.125,\"wordCount\":1}]";
    EXPECT_EQ(historyjson::encode({plain, timed}).value(), expected);

    const historyjson::DecodeResult decoded = historyjson::decode(expected);
    ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
    EXPECT_EQ(decoded.entries, (QList<TranscriptionEntry>{plain, timed}));
    EXPECT_FALSE(decoded.entries.front().duration.has_value());

    // JSON has no number for infinity. One such entry makes encode() refuse the whole list, and
    // the error carries the zero-based index of the culprit, here 1 for the second entry.
    timed.duration = qInf();
    const auto refused = historyjson::encode({plain, timed});
    ASSERT_FALSE(refused.hasValue());
    EXPECT_EQ(refused.error().entry, 1);
    EXPECT_TRUE(refused.error().description.contains(QStringLiteral("finite")))
        << refused.error().description.toStdString();
}

TEST(HistoryJsonTest, TheTranscriptIsKeptBesideAChangedText)
{
    TranscriptionEntry entry = TranscriptionEntry::make(QStringLiteral("DictraDesk"), QDateTime::currentDateTimeUtc());
    // Both forms come from the same entry, so the key's presence can depend on nothing but
    // originalText being filled.
    const QByteArray plain = historyjson::encode({entry}).value();
    EXPECT_FALSE(plain.contains("originalText")) << "absent when the text was not changed";
    entry.originalText = QStringLiteral("dictra desk/\n");
    const QByteArray changed = historyjson::encode({entry}).value();
    EXPECT_TRUE(changed.contains("\"originalText\":\"dictra desk\\/\\n\"")) << changed.toStdString();
    const historyjson::DecodeResult decoded = historyjson::decode(changed);
    ASSERT_TRUE(decoded.ok);
    ASSERT_EQ(decoded.entries.size(), 1);
    EXPECT_EQ(decoded.entries.front().originalText, entry.originalText);
    // The time passes through a floating-point number of seconds on its way, so it is compared as
    // whole milliseconds.
    EXPECT_EQ(decoded.entries.front().timestamp.toMSecsSinceEpoch(), entry.timestamp.toMSecsSinceEpoch());
}

TEST(HistoryJsonTest, TheModelIsAnOptionalTextThatOlderFormsDoWithout)
{
    TranscriptionEntry entry =
        TranscriptionEntry::make(QStringLiteral("hi there"), QDateTime(QDate(2027, 1, 2), QTime(9, 0), Qt::UTC), 3.5,
                                 QStringLiteral("org/gpt-transcribe"));
    entry.id = QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-0000000000CD"));
    const QByteArray json = historyjson::encode({entry}).value();
    EXPECT_TRUE(json.contains(R"("duration":3.5)")) << json.toStdString();
    EXPECT_TRUE(json.contains(R"("model":"org\/gpt-transcribe")")) << json.toStdString();
    const historyjson::DecodeResult decoded = historyjson::decode(json);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.entries, QList<TranscriptionEntry>{entry});

    // Written by an older version: no model; and a model that is no text is left out, not the entry.
    const historyjson::DecodeResult older = historyjson::decode(
        R"([{"id":"00000000-0000-0000-0000-0000000000CE","text":"a","timestamp":1,"wordCount":1},)"
        R"({"id":"00000000-0000-0000-0000-0000000000CF","text":"b","timestamp":2,"wordCount":1,"model":7}])");
    ASSERT_EQ(older.entries.size(), 2);
    // An unusable model is dropped without a note in skipped. That differs from duration, where a
    // value of the wrong type costs the whole entry, as the table in the next test shows.
    EXPECT_TRUE(older.skipped.isEmpty());
    EXPECT_FALSE(older.entries[0].model.has_value());
    EXPECT_FALSE(older.entries[1].model.has_value());
}

TEST(HistoryJsonTest, DecodeKeepsWellTypedEntriesAndSkipsEachOtherOne)
{
    const QByteArray base = R"("id":"3f2504e0-4f89-41d3-9a0c-0305e82c3301","text":"hi","timestamp":12.5,"wordCount":1)";
    // The extra fields are put behind the four required ones, so each text passed in has to begin
    // with a comma, or be empty for the plain entry.
    auto array = [&](const QByteArray& extra) { return "[{" + base + extra + "}]"; };
    const QByteArray good = "{" + base + "}";
    // The bytes, whether they are an array at all, and how many entries are kept and skipped.
    struct Case {
        QByteArray bytes;
        bool ok;
        int kept;
        int skipped;
    };
    // Without a usable id, text, timestamp or wordCount an entry is skipped: the id must be
    // complete and without braces, a timestamp of 1e300 is out of range, and a count must be whole
    // and not as large as 1e12. Unknown fields do no harm. The mixed array holds the same good
    // entry twice around 7, null and "x"; two are kept and three skipped, so a repeated id is no
    // reason for decode() to drop an entry. Bytes that are not one complete array fail as a whole.
    const Case cases[] = {
        {"[]", true, 0, 0},
        {array(""), true, 1, 0},
        {array(R"(,"duration":null)"), true, 1, 0},
        {array(R"(,"duration":3,"mood":"happy","extra":[1])"), true, 1, 0},
        {array(R"(,"duration":"3")"), true, 0, 1},
        {array(R"(,"originalText":"hi there")"), true, 1, 0},
        {array(R"(,"originalText":null)"), true, 1, 0},
        {array(R"(,"originalText":5)"), true, 1, 0},
        {R"([{"text":"hi","timestamp":12.5,"wordCount":1}])", true, 0, 1},
        {R"([{"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","timestamp":12.5,"wordCount":1}])", true, 0, 1},
        {R"([{"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","text":"hi","wordCount":1}])", true, 0, 1},
        {R"([{"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","text":"hi","timestamp":12.5}])", true, 0, 1},
        {R"([{"id":"{3F2504E0-4F89-41D3-9A0C-0305E82C3301}","text":"hi","timestamp":1,"wordCount":1}])", true, 0, 1},
        {R"([{"id":"3F2504E0","text":"hi","timestamp":1,"wordCount":1}])", true, 0, 1},
        {R"([{"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","text":7,"timestamp":1,"wordCount":1}])", true, 0, 1},
        {R"([{"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","text":"hi","timestamp":"1","wordCount":1}])", true, 0, 1},
        {R"([{"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","text":"hi","timestamp":1e300,"wordCount":1}])", true, 0, 1},
        {R"([{"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","text":"hi","timestamp":1,"wordCount":1.5}])", true, 0, 1},
        {R"([{"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","text":"hi","timestamp":1,"wordCount":1e12}])", true, 0, 1},
        {"[" + good + ",7,null,\"x\"," + good + "]", true, 2, 3},
        {array("") + "x", false, 0, 0},
        {R"({"id":"x"})", false, 0, 0},
        {"", false, 0, 0},
        {"\xff\xfe", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        const historyjson::DecodeResult result = historyjson::decode(c.bytes);
        EXPECT_EQ(result.ok, c.ok) << result.error.toStdString();
        // An error text is present exactly when decoding failed as a whole. Skipped entries are
        // reported in skipped and leave ok true.
        EXPECT_EQ(result.error.isEmpty(), c.ok);
        EXPECT_EQ(result.entries.size(), c.kept);
        EXPECT_EQ(result.skipped.size(), c.skipped) << result.skipped.join('\n').toStdString();
    }
}

TEST_F(HistoryStoreTest, AddAndDeleteWriteThroughAndSurviveARestart)
{
    HistoryStore store(clock);
    EXPECT_TRUE(store.isStored());
    EXPECT_TRUE(store.problem().isEmpty()) << store.problem().toStdString();
    QSignalSpy changed(&store, &HistoryStore::entriesChanged);
    store.addEntry(QStringLiteral("first entry"));
    // Moving the clock gives the entries different times, so that newest first is a definite order
    // when they are read back.
    clock.advanceMs(1000);
    store.addEntry(QStringLiteral("second  entry / with slash "), 4.5);
    clock.advanceMs(1000);
    store.addEntry(QStringLiteral("third"), std::nullopt, std::nullopt, QStringLiteral("Third."));
    // The second connection used by storedEntries() below can be relied on to see the three
    // entries only after this.
    store.flush();
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(store.entries().front().originalText, QStringLiteral("Third.")) << "the transcript beside the text";
    EXPECT_TRUE(store.entries().at(1).originalText.isEmpty());

    ASSERT_EQ(store.entries().size(), 3);
    EXPECT_EQ(store.entries().front().text, "third");
    // Five words: "second", "entry", "/", "with" and "slash"; the double space and the one at the
    // end add none.
    EXPECT_EQ(store.entries().at(1).wordCount, 5);
    EXPECT_EQ(store.entries().at(1).duration, 4.5);
    EXPECT_EQ(store.entries().at(2).timestamp, local(2025, 3, 12, 9, 30, 15, 250));
    EXPECT_EQ(test::storedEntries(), store.entries());
    EXPECT_TRUE(storedHistory().isEmpty()); // nothing goes to the preferences any more

    // This has to be a copy. The list changes with the first deletion, and the second call needs
    // the same entry again to show that deleting one that is gone does nothing and sends no
    // signal: three additions and one deletion make four.
    const TranscriptionEntry middle = store.entries().at(1);
    store.deleteEntry(middle);
    store.deleteEntry(middle);
    store.flush();
    EXPECT_EQ(changed.count(), 4);
    ASSERT_EQ(store.entries().size(), 2);
    EXPECT_EQ(store.entries().at(0).text, "third");
    EXPECT_EQ(store.entries().at(1).text, "first entry");

    HistoryStore restarted(clock);
    EXPECT_EQ(restarted.entries(), store.entries());
    EXPECT_EQ(restarted.todayEntryCount(), 2);
    // Two words of "first entry" and one of "third". The five of the deleted entry are gone from
    // the figure, unlike those of entries that retention removes.
    EXPECT_EQ(restarted.totalWords(), 3);
}

TEST_F(HistoryStoreTest, AddedEntryIsLoggedByItsFirstFiftyCharacters)
{
    HistoryStore store(clock);
    // The three dots follow whatever the length: 120 letters are cut to 50, yet "abc" gets them
    // too.
    const QString long120 = QString(120, QLatin1Char('x'));
    // "e" + combining acute is one character for the reader, as is a flag.
    const QString combined = QString(49, QLatin1Char('a')) + QString::fromUtf8("e\u0301\U0001F1E9\U0001F1EAzzz");
    for (const QString& text : {long120, QStringLiteral("abc"), combined})
        store.addEntry(text);
    EXPECT_EQ(logMessages(), (QStringList{
                                 QStringLiteral("[HistoryStore] Added entry: ") + QString(50, QLatin1Char('x')) + "...",
                                 QStringLiteral("[HistoryStore] Added entry: abc..."),
                                 QStringLiteral("[HistoryStore] Added entry: ") + QString(49, QLatin1Char('a')) +
                                     QString::fromUtf8("e\u0301..."),
                             }));
}

TEST_F(HistoryStoreTest, StartUpPrunesSevenCalendarDaysBackAcrossDaylightSaving)
{
    // Berlin moves to summer time on 2025-03-30: seven calendar days before 2025-04-02 12:00
    // are 167 hours.
    const QDateTime now = local(2025, 4, 2, 12, 0);
    const QDateTime cutoff = local(2025, 3, 26, 12, 0);
    // Seven days are 168 hours, less the one skipped in the night of the change. If the zone were
    // not in effect this would stop the test here, before the cases give misleading results.
    ASSERT_EQ(cutoff.secsTo(now), 167 * 3600);
    struct Case {
        const char* name;
        QDateTime timestamp;
        bool kept;
    };
    // The last two cases tell calendar days from fixed hours. Six days and 23 hours are 167 hours,
    // which is the cut-off itself and still kept; 168 hours before is 11:00 on 26 March, an hour
    // too old, though a fixed week would keep it.
    const Case cases[] = {
        {"one second inside", cutoff.addSecs(1), true},
        {"exactly at the cut-off", cutoff, true},
        {"one second too old", cutoff.addSecs(-1), false},
        {"six days 23 hours", now.addSecs(-(6 * 24 + 23) * 3600), true},
        {"168 hours, a fixed week", now.addSecs(-168 * 3600), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::clearPreferences();
        const TranscriptionEntry recent = test::entryAt(now.addSecs(-60), QStringLiteral("recent"));
        const TranscriptionEntry probe = test::entryAt(c.timestamp, QStringLiteral("probe"));
        // The entries must be in the preferences before the store is built, because it is the
        // constructor that takes them over and prunes them.
        test::storeHistory({recent, probe});
        clock.set(now);
        // Cleared after the preparation, so that the lines examined below come from this start
        // alone.
        test::clearDebugLog();

        HistoryStore store(clock);
        store.flush();
        const QStringList cleaned = logMessages().filter(QStringLiteral("Cleaned"));
        if (c.kept) {
            EXPECT_EQ(store.entries(), (QList<TranscriptionEntry>{recent, probe}));
            EXPECT_TRUE(cleaned.isEmpty());
        } else {
            EXPECT_EQ(store.entries(), QList<TranscriptionEntry>{recent});
            EXPECT_EQ(cleaned, QStringList{QStringLiteral("[HistoryStore] Cleaned 1 old entries")});
        }
        EXPECT_EQ(test::storedEntries(), store.entries());
        // The figures keep what retention removed.
        EXPECT_EQ(store.totalTranscriptions(), 2);
    }
}

TEST_F(HistoryStoreTest, ADurationThatIsNoNumberIsStoredAsNone)
{
    HistoryStore store(clock);
    store.addEntry(QStringLiteral("good"), 2.0);
    store.addEntry(QStringLiteral("bad"), qQNaN());
    store.addEntry(QStringLiteral("worse"), qInf());
    store.flush();
    ASSERT_EQ(store.entries().size(), 3);
    // Newest first, so index 0 is "worse" and index 2 is "good". NaN does not equal even itself,
    // so a stored one would also spoil the comparison with the database below.
    EXPECT_EQ(store.entries().at(0).duration, std::nullopt);
    EXPECT_EQ(store.entries().at(1).duration, std::nullopt);
    EXPECT_EQ(store.entries().at(2).duration, 2.0);
    EXPECT_EQ(test::storedEntries(), store.entries());
    // The day's sum counts the finite duration alone; adding NaN or infinity would have made it
    // useless for the whole day.
    EXPECT_DOUBLE_EQ(test::storedTotals().value(clock.now().date()).audioSeconds, 2.0);
}

// --- A writer killed at any moment loses at most the entry being written -----------------------

constexpr auto kCrashChildVariable = "DICTRA_HISTORY_CRASH_CHILD";

// Runs only as the child of the test below: adds entries as fast as it can until it is killed,
// printing how many are on disk now and then.
TEST(HistoryCrashChild, WriteUntilKilled)
{
    // Without this check an ordinary run of the whole program would enter the endless loop below.
    if (!qEnvironmentVariableIsSet(kCrashChildVariable))
        GTEST_SKIP() << "runs only as the child of HistoryCrashTest";
    // Uses the default database path, the one whose files the parent copies after the kill.
    HistoryStore store;
    for (int i = 0;; ++i) {
        // The number at the front lets the parent find gaps, and 0 to 96 letters behind it vary
        // the size of the entries.
        store.addEntry(QStringLiteral("entry %1 ").arg(i) + QString(i % 97, QLatin1Char('w')));
        if (i % 50 == 0) {
            store.flush(); // everything up to entry i is committed
            // The count is i + 1 because i starts at 0: the first line says 1, the next one 51.
            // Entries added since the last line may or may not be on disk.
            std::printf("committed %d\n", i + 1);
            // Standard output is a pipe here and therefore buffered; without this the line would
            // die with the process.
            std::fflush(stdout);
        }
    }
}

TEST_F(HistoryStoreTest, KilledWriterLosesAtMostTheEntryBeingWritten)
{
    QTemporaryDir copies;
    ASSERT_TRUE(copies.isValid());
    const QString database = HistoryStore::defaultDatabasePath();
    // The database is not emptied between rounds, so each child adds to what the earlier ones
    // left, and this is the number of entries before the current round.
    qsizetype previousCount = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kCrashChildVariable), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=HistoryCrashChild.WriteUntilKilled")});
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray output;
        // The kill must not come before the child has committed something, or the round would
        // prove nothing.
        while (!output.contains("committed")) {
            ASSERT_TRUE(child.waitForReadyRead(20000)) << "the writer did not start";
            output += child.readAllStandardOutput();
        }
        // Between 1 and just under 40 ms, so that the kills fall at different points of the
        // writing.
        QThread::usleep(QRandomGenerator::global()->bounded(1000, 40000));
        // On Unix this is SIGKILL: the child can neither flush nor close its database.
        child.kill();
        ASSERT_TRUE(child.waitForFinished(10000));
        output += child.readAllStandardOutput();
        int committed = 0;
        // Later lines overwrite earlier ones, so the highest count printed remains. The ten
        // characters cut off are "committed " with its space.
        for (const QByteArray& line : output.split('\n')) {
            if (line.startsWith("committed "))
                committed = line.mid(10).toInt();
        }

        // A copy of the files as they were left, opened as a fresh start would open them.
        const QString copy = copies.filePath(QStringLiteral("round%1.sqlite3").arg(round));
        // Committed entries can still be in the "-wal" file, so it has to go along under the
        // matching name. Working on a copy also leaves the original as the kill left it, for the
        // next child to open.
        for (const char* suffix : {"", "-wal"}) {
            if (QFile::exists(database + QLatin1String(suffix))) {
                ASSERT_TRUE(QFile::copy(database + QLatin1String(suffix), copy + QLatin1String(suffix)));
            }
        }
        {
            // The block closes this connection before the copy is read again below.
            HistoryDatabase check(copy);
            ASSERT_TRUE(check.open());
            const DbResult<QString> integrity = check.integrityCheck();
            ASSERT_TRUE(integrity);
            EXPECT_EQ(integrity.value(), "ok");
        }
        const QList<TranscriptionEntry> entries = test::storedEntries(copy);
        const qsizetype added = entries.size() - previousCount;
        // More may have been saved than was reported, since the child goes on adding after its
        // last line, but not less.
        EXPECT_GE(added, committed) << "committed entries were lost";
        // Every entry made is either whole in the file or absent, and the order has no gap.
        for (qsizetype i = 0; i < entries.size(); ++i) {
            // Entries come newest first, so this counts from the oldest. Each child numbers from 0
            // again: with 120 entries from earlier rounds, the one at i = 120 must begin with
            // "entry 0 ".
            const TranscriptionEntry& entry = entries.at(entries.size() - 1 - i);
            if (i >= previousCount) {
                EXPECT_TRUE(entry.text.startsWith(QStringLiteral("entry %1 ").arg(i - previousCount)))
                    << entry.text.toStdString();
            }
        }
        // Shows that an entry and its share of the day's figures are saved together; a kill
        // between the two would leave the numbers apart.
        EXPECT_EQ(test::storedTotals(copy).value(QDate::currentDate()).transcriptions, entries.size());
        previousCount = entries.size();
    }
    // Opens the original files, not a copy, after the last kill, and must find the same entries
    // without a complaint in the log.
    HistoryStore store;
    EXPECT_TRUE(store.isStored());
    EXPECT_EQ(store.entries().size(), previousCount);
    EXPECT_TRUE(logMessages().filter(QStringLiteral("Cannot open")).isEmpty());
}

} // namespace
} // namespace dictra
