// SPDX-License-Identifier: MIT
// The clean-up style kept with an entry: an optional field of the stored and exported forms, a
// column of the database that a file of the first schema gets when it is opened, and that older
// versions still open.
#include "HistoryTestSupport.h"
#include "core/history/HistoryExport.h"
#include "core/history/HistoryStore.h"
#include "fakes/FakeClock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace dictra {
namespace {

const QDateTime kTime(QDate(2027, 1, 2), QTime(9, 15, 30, 250), Qt::UTC);

TEST(HistoryStyle, AnOptionalTextOfTheStoredForm)
{
    TranscriptionEntry entry = TranscriptionEntry::make(QStringLiteral("Dear Ms Roe,"), kTime);
    EXPECT_FALSE(historyjson::encode({entry}).value().contains("style")) << "absent when no style was applied";
    entry.style = QStringLiteral("formal");
    const QByteArray json = historyjson::encode({entry}).value();
    EXPECT_TRUE(json.contains(R"("style":"formal")")) << json.toStdString();
    const auto decoded = historyjson::decode(json);
    ASSERT_EQ(decoded.entries.size(), 1);
    EXPECT_EQ(decoded.entries[0], entry);

    // A value that is no text is left out; the entry stays.
    QByteArray odd = json;
    odd.replace(R"("style":"formal")", R"("style":7)");
    const auto oddDecoded = historyjson::decode(odd);
    ASSERT_EQ(oddDecoded.entries.size(), 1);
    EXPECT_TRUE(oddDecoded.entries[0].style.isEmpty());
    EXPECT_TRUE(oddDecoded.skipped.isEmpty());

    const QJsonObject exported =
        QJsonDocument::fromJson(historyexport::write({entry}, historyexport::Format::json)).array().first().toObject();
    EXPECT_EQ(exported.value(QStringLiteral("style")).toString(), QStringLiteral("formal"));
}

TEST(HistoryStyle, TheStoreKeepsItAcrossARestart)
{
    test::clearPreferences();
    test::FakeClock clock{kTime};
    {
        HistoryStore store(clock);
        store.addEntry(QStringLiteral("hey, on my way"), std::nullopt, QStringLiteral("gpt-transcribe"),
                       QStringLiteral("hey uh on my way"), QStringLiteral("message"));
        store.addEntry(QStringLiteral("as spoken"));
        store.flush();
    }
    HistoryStore restarted(clock);
    ASSERT_EQ(restarted.entries().size(), 2);
    EXPECT_TRUE(restarted.entries()[0].style.isEmpty());
    EXPECT_EQ(restarted.entries()[1].style, QStringLiteral("message"));
    EXPECT_EQ(restarted.entries()[1].originalText, QStringLiteral("hey uh on my way"));
}

TEST(HistoryStyle, ADatabaseOfTheFirstSchemaGetsTheColumnAndKeepsItsEntries)
{
    test::clearPreferences();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    test::FakeClock clock{kTime};
    {
        HistoryStore store(clock, path);
        store.addEntry(QStringLiteral("written before styles"));
        store.flush();
    }
    {
        // The file as the first schema left it: no style column.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("first-schema"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery drop(db);
        ASSERT_TRUE(drop.exec(QStringLiteral("ALTER TABLE entries DROP COLUMN style")));
        drop.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("first-schema"));

    // A reader that may not change the file still reads it.
    const QList<TranscriptionEntry> before = test::storedEntries(path);
    ASSERT_EQ(before.size(), 1);
    EXPECT_EQ(before[0].text, QStringLiteral("written before styles"));
    EXPECT_TRUE(before[0].style.isEmpty());

    {
        HistoryStore store(clock, path);
        EXPECT_TRUE(store.problem().isEmpty()) << store.problem().toStdString();
        ASSERT_EQ(store.entries().size(), 1);
        store.addEntry(QStringLiteral("// Retry once."), std::nullopt, {}, QStringLiteral("retry once"),
                       QStringLiteral("code-comment"));
        store.flush();
    }
    const QList<TranscriptionEntry> after = test::storedEntries(path);
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0].style, QStringLiteral("code-comment"));
    EXPECT_TRUE(after[1].style.isEmpty());

    // The schema's version is unchanged, so that an earlier version still opens the file.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("version"));
    db.setDatabaseName(path);
    ASSERT_TRUE(db.open());
    {
        QSqlQuery version(db);
        ASSERT_TRUE(version.exec(QStringLiteral("PRAGMA user_version")) && version.next());
        EXPECT_EQ(version.value(0).toInt(), 1);
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("version"));
}

} // namespace
} // namespace dictra
