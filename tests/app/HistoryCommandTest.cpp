// SPDX-License-Identifier: MIT
// `dictradesk history export`: the kept history in each form, from a date on, to a file or to
// standard output; the preference history before the database exists (left as it is); and the
// usage errors.
#include "core/history/HistoryStore.h"
#include "fakes/FakeClock.h"
#include "fakes/StoredPreferences.h"
#include "fakes/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace dictra {
namespace {

// Runs the command line program as a child process and checks what comes back. Each test that
// needs history first puts it in place from this process, through the store or straight into the
// preferences, and the child then finds it in the data folder both share. One helper runs the
// program and gathers its exit status and both output streams, and another reduces a JSON export
// to its texts, so that content and order are compared in one step.
struct Finished {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The data folder of this process is the child's too (it inherits the environment).
Finished dictradesk(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral(DICTRA_CLI_PATH), args);
    // EXPECT rather than ASSERT, since ASSERT can only be used in a function that returns void.
    // After a timeout of 20 seconds the run still returns a result, so callers check the exit code
    // first.
    EXPECT_TRUE(process.waitForFinished(20000)) << args.join(' ').toStdString();
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// Keeps the order of the array. Output that is not a JSON array gives an empty list, and an entry
// without a text gives an empty string, so either shows up as a mismatch.
QStringList textsIn(const QByteArray& json)
{
    QStringList texts;
    for (const QJsonValue& value : QJsonDocument::fromJson(json).array())
        texts << value.toObject().value(QStringLiteral("text")).toString();
    return texts;
}

TEST(HistoryCommand, ExportsTheKeptHistoryInTheChosenFormFromADate)
{
    test::clearPreferences();
    const QDateTime now = QDateTime::currentDateTime();
    test::FakeClock clock(now.addDays(-3));
    {
        // The block ends the store's life before the first child process starts, so the exports
        // show what was kept on disk, not what this process holds.
        HistoryStore store(clock);
        store.addEntry(QStringLiteral("three days ago"));
        clock.set(now.addSecs(-120));
        store.addEntry(QStringLiteral("today, with \"quotes\""));
        clock.set(now.addSecs(-60));
        store.addEntry(QStringLiteral("just now"));
    }

    const Finished json = dictradesk(
        {QStringLiteral("history"), QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    EXPECT_EQ(textsIn(json.out), (QStringList{"just now", "today, with \"quotes\"", "three days ago"}));

    // Yesterday, not today, keeps the test steady around midnight: at 00:01 the entry from 120
    // seconds ago is dated 23:59 of the day before and must still be included, while the one from
    // three days ago stays out.
    const QString yesterday = now.date().addDays(-1).toString(Qt::ISODate);
    const Finished since = dictradesk({QStringLiteral("history"), QStringLiteral("export"),
                                       QStringLiteral("--format=json"), QStringLiteral("--since"), yesterday});
    ASSERT_EQ(since.exitCode, 0) << since.err.toStdString();
    EXPECT_EQ(textsIn(since.out), (QStringList{"just now", "today, with \"quotes\""}));

    const Finished text = dictradesk({QStringLiteral("history"), QStringLiteral("export")});
    ASSERT_EQ(text.exitCode, 0);
    EXPECT_TRUE(text.out.contains("\n  just now\n")) << text.out.toStdString();

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("history.csv"));
    const Finished csv = dictradesk(
        {QStringLiteral("history"), QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("csv"), file});
    ASSERT_EQ(csv.exitCode, 0) << csv.err.toStdString();
    EXPECT_TRUE(csv.out.isEmpty());
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    EXPECT_TRUE(bytes.startsWith("id,timestamp,text,wordCount,duration,model\r\n"));
    // The text holds a comma and quotes, so its field is enclosed in quotes and each inner quote
    // is doubled.
    EXPECT_TRUE(bytes.contains("\"today, with \"\"quotes\"\"\""));
    // One header and three entries, with the last row ended by a line break too.
    EXPECT_EQ(bytes.count("\r\n"), 4);
}

TEST(HistoryCommand, BeforeTheFirstStartThePreferenceHistoryIsExportedAndLeftAlone)
{
    test::clearPreferences();
    const QList<TranscriptionEntry> entries = {
        TranscriptionEntry::make(QStringLiteral("from the preferences"), QDateTime::currentDateTime())};
    const QByteArray stored = historyjson::encode(entries).value();
    prefs::writeData(HistoryStore::legacyKey(), stored);

    const Finished json = dictradesk(
        {QStringLiteral("history"), QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    EXPECT_EQ(textsIn(json.out), QStringList{"from the preferences"});
    // An export only reads: it must neither create the database nor change a byte of the stored
    // preference.
    EXPECT_FALSE(QFileInfo::exists(HistoryStore::defaultDatabasePath()));
    EXPECT_EQ(prefs::readData(HistoryStore::legacyKey()), stored);
}

TEST(HistoryCommand, WrongUsageSaysSoWithStatusTwo)
{
    const QList<QStringList> cases = {
        {"history"},
        {"history", "import"},
        {"history", "export", "--format", "pdf"},
        {"history", "export", "--since", "last tuesday"},
        {"history", "export", "--colour", "red"},
        {"history", "export", "a.txt", "b.txt"},
        {"history", "export", "--format"},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Finished result = dictradesk(args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.err.startsWith("dictradesk: ")) << result.err.toStdString();
        EXPECT_TRUE(result.out.isEmpty());
    }
}

} // namespace
} // namespace dictra
