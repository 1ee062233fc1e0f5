// SPDX-License-Identifier: MIT
// Edit entries (kind "edit", the instruction and the selected text beside the result): they
// survive a restart, readers that do not know them see the entry they always saw, and a database
// written before there were edits is read, read-only too, and takes edits once opened.
#include "HistoryTestSupport.h"
#include "core/history/HistoryDatabase.h"
#include "core/history/HistoryExport.h"
#include "core/history/HistoryStore.h"
#include "fakes/FakeClock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace dictra {
namespace {

// Edit entries are followed through the JSON encoding and the export, then through a HistoryStore
// that is closed and opened again, and last through databases that lack some or all of their
// columns. Such a database is made by letting the store write a file and then dropping columns
// over a separate SQLite connection. The store has to be flushed and destroyed before that, and
// the connection closed and removed before the next store opens. The tests with a store share the
// default database path, so each begins with clearPreferences().
const QDateTime kTime(QDate(2027, 1, 2), QTime(9, 15, 30, 250), Qt::UTC);

// make() fills in what an entry shares with a dictation, and the three edit fields are set on top.
// `text` holds the result and `selection` the text it was made from.
TranscriptionEntry anEdit()
{
    TranscriptionEntry entry = TranscriptionEntry::make(QStringLiteral("Könnten Sie mir die Zahlen schicken?"), kTime,
                                                        1.2, QStringLiteral("gpt-transcribe"));
    entry.kind = QString::fromLatin1(TranscriptionEntry::kEditKind);
    entry.instruction = QStringLiteral("translate to German");
    entry.selection = QStringLiteral("Could you send me the numbers?");
    return entry;
}

TEST(HistoryEditEntry, TheKeysOnlyAddToWhatOlderReadersRead)
{
    const TranscriptionEntry edit = anEdit();
    // The copy keeps the id, time and text, so the two entries differ in nothing but the three
    // edit fields.
    TranscriptionEntry plain = edit;
    plain.kind.clear();
    plain.instruction.clear();
    plain.selection.clear();
    EXPECT_TRUE(edit.isEdit());
    EXPECT_FALSE(plain.isEdit());

    // take() removes a key while returning its value. What is left must equal the encoded plain
    // entry, which proves both that an edit adds no fourth key and that a plain entry has none of
    // the three.
    QJsonObject object = QJsonDocument::fromJson(historyjson::encode({edit}).value()).array().first().toObject();
    EXPECT_EQ(object.take(QStringLiteral("kind")).toString(), QStringLiteral("edit"));
    EXPECT_EQ(object.take(QStringLiteral("instruction")).toString(), edit.instruction);
    EXPECT_EQ(object.take(QStringLiteral("selection")).toString(), edit.selection);
    EXPECT_EQ(object, QJsonDocument::fromJson(historyjson::encode({plain}).value()).array().first().toObject());

    // Both entries carry the same id, and decoding must still return the two of them in their
    // order.
    const historyjson::DecodeResult back = historyjson::decode(historyjson::encode({edit, plain}).value());
    ASSERT_TRUE(back.ok);
    ASSERT_EQ(back.entries.size(), 2);
    EXPECT_EQ(back.entries[0], edit);
    EXPECT_EQ(back.entries[1], plain);

    const QJsonObject exported =
        QJsonDocument::fromJson(historyexport::write({edit}, historyexport::Format::json)).array().first().toObject();
    EXPECT_EQ(exported.value(QStringLiteral("instruction")).toString(), edit.instruction);
    EXPECT_EQ(exported.value(QStringLiteral("selection")).toString(), edit.selection);

    // Values that are no text are left out; the entry stays.
    const QByteArray odd = R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"x","timestamp":820488930,)"
                           R"("wordCount":1,"kind":7,"instruction":[],"selection":null}])";
    // Here the kind is a number, the instruction an array and the selection null. With its kind
    // dropped, the entry counts as a plain dictation.
    const historyjson::DecodeResult loaded = historyjson::decode(odd);
    ASSERT_EQ(loaded.entries.size(), 1);
    EXPECT_FALSE(loaded.entries[0].isEdit());
    EXPECT_TRUE(loaded.entries[0].instruction.isEmpty());
}

TEST(HistoryEditEntry, TheStoreKeepsAllThreeTextsAcrossARestart)
{
    // The history database goes with the preferences, so the three entries counted after the
    // restart can only come from this test.
    test::clearPreferences();
    test::FakeClock clock{kTime};
    {
        HistoryStore store(clock);
        EXPECT_TRUE(store.problem().isEmpty()) << store.problem().toStdString();
        store.addEntry(QStringLiteral("a dictation"));
        // An instruction without a selection is an edit as well: the kind decides, not whether
        // there is selected text.
        store.addEditEntry(QStringLiteral("Yes, see you then."), QStringLiteral("write a reply saying yes"), QString(),
                           0.8, QStringLiteral("gpt-transcribe"));
        store.addEditEntry(QStringLiteral("Polite text."), QStringLiteral("make this polite"),
                           QStringLiteral("Rude text."));
        store.flush();
    }
    HistoryStore restarted(clock);
    ASSERT_EQ(restarted.entries().size(), 3);
    // The entry added last comes first, so index 0 is "Polite text." and index 2 the dictation.
    const TranscriptionEntry& edit = restarted.entries()[0];
    EXPECT_TRUE(edit.isEdit());
    EXPECT_EQ(edit.text, QStringLiteral("Polite text."));
    EXPECT_EQ(edit.instruction, QStringLiteral("make this polite"));
    EXPECT_EQ(edit.selection, QStringLiteral("Rude text."));
    EXPECT_TRUE(restarted.entries()[1].isEdit());
    EXPECT_TRUE(restarted.entries()[1].selection.isEmpty());
    // The comparison is exact on purpose: the duration must come back from the database without
    // any rounding.
    EXPECT_EQ(restarted.entries()[1].duration, 0.8);
    EXPECT_FALSE(restarted.entries()[2].isEdit());
}

TEST(HistoryEditEntry, ADatabaseFromBeforeEditsIsReadAndTakesThem)
{
    test::clearPreferences();
    test::FakeClock clock{kTime};
    const QString path = HistoryStore::defaultDatabasePath();
    {
        // The current code creates the file and its tables, so the test needs no copy of the old
        // schema and only has to take columns away.
        HistoryStore store(clock);
        store.addEntry(QStringLiteral("written before edits"));
        store.flush();
    }
    {
        // The file as the version before edits made it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old-schema"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        // SQLite drops one column per ALTER TABLE statement, hence the loop.
        for (const char* column : {"kind", "instruction", "selection"})
            ASSERT_TRUE(query.exec(QStringLiteral("ALTER TABLE entries DROP COLUMN %1").arg(QLatin1String(column))));
        // Ends the statement, so that it holds nothing in the file when the connection closes.
        query.finish();
        db.close();
    }
    // This stands outside the block because Qt wants all QSqlDatabase and QSqlQuery objects of a
    // connection destroyed before it is removed; otherwise it warns that the connection is still
    // in use.
    QSqlDatabase::removeDatabase(QStringLiteral("old-schema"));

    // Read-only, as the command line's export reads it: the entries, without edit fields.
    const QList<TranscriptionEntry> readOnly = test::storedEntries(path);
    ASSERT_EQ(readOnly.size(), 1);
    EXPECT_EQ(readOnly[0].text, QStringLiteral("written before edits"));
    EXPECT_FALSE(readOnly[0].isEdit());

    {
        // Opening the store for writing must add the columns; without them the selection of the
        // new edit could not be read back below.
        HistoryStore store(clock);
        ASSERT_TRUE(store.problem().isEmpty()) << store.problem().toStdString();
        ASSERT_EQ(store.entries().size(), 1);
        store.addEditEntry(QStringLiteral("after"), QStringLiteral("shorten"), QStringLiteral("before it"));
        store.flush();
    }
    const QList<TranscriptionEntry> stored = test::storedEntries(path);
    ASSERT_EQ(stored.size(), 2);
    // The newest entry is first again, and the row from before the columns existed must still
    // follow it.
    EXPECT_EQ(stored[0].selection, QStringLiteral("before it"));
    EXPECT_EQ(stored[1].text, QStringLiteral("written before edits"));
}

// `kind` and `instruction` stay in the table while `selection` is missing. The store therefore has
// to look for each column separately: adding all three would fail, since SQLite refuses a column
// name that already exists.
TEST(HistoryEditEntry, AFileWithSomeOfTheColumnsGainsTheOthers)
{
    test::clearPreferences();
    test::FakeClock clock{kTime};
    const QString path = HistoryStore::defaultDatabasePath();
    {
        HistoryStore store(clock);
        store.addEntry(QStringLiteral("kept"));
        store.flush();
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("partial-schema"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(QStringLiteral("ALTER TABLE entries DROP COLUMN selection")));
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("partial-schema"));
    {
        HistoryStore store(clock);
        // A failed change of the table would show up here, before the new edit is added.
        ASSERT_TRUE(store.problem().isEmpty()) << store.problem().toStdString();
        store.addEditEntry(QStringLiteral("B"), QStringLiteral("upper case"), QStringLiteral("b"));
        store.flush();
    }
    const QList<TranscriptionEntry> stored = test::storedEntries(path);
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].selection, QStringLiteral("b"));
    EXPECT_EQ(stored[1].text, QStringLiteral("kept"));
}

} // namespace
} // namespace dictra
