// SPDX-License-Identifier: MIT
// Search over the kept entries (the database's full-text index), the exports read back in each
// form, and retention: lowering it removes entries but never the totals; "keep nothing" writes no
// entry and still counts.
#include "HistoryTestSupport.h"
#include "core/history/HistoryExport.h"
#include "core/history/HistoryStore.h"
#include "core/history/SearchWords.h"
#include "core/settings/Settings.h"
#include "fakes/FakeClock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace dictra {
namespace {

// Drives HistoryStore through search, export and retention, and checks each result by a second
// route. Search results arrive by the shownEntriesChanged signal, which the fixture's searched()
// waits for. Exports are parsed by small readers written here, one for each format, which rebuild
// entries to compare with those written. Retention tests pass the limits from Settings into the
// store and connect the store's changes back to Settings, so that a second store can be started
// from what the first one left. The fixture clears saved state before each test.
const test::FixedZoneAndLocale fixedZone;

// Keeps the order of the entries, so comparing its result with a list checks the sorting as well
// as the contents.
QStringList textsOf(const QList<TranscriptionEntry>& entries)
{
    QStringList texts;
    for (const TranscriptionEntry& entry : entries)
        texts << entry.text;
    return texts;
}

class HistorySearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::clearPreferences();
        test::clearDebugLog();
    }

    // Runs a search and waits for its result.
    QStringList searched(HistoryStore& store, const QString& typed)
    {
        // The spy must exist before search() is called. If the signal comes during the call, the
        // spy is already filled and waiting is skipped; a wait at that point would look for
        // another signal and run out after 5 seconds.
        QSignalSpy shown(&store, &HistoryStore::shownEntriesChanged);
        store.search(typed);
        if (shown.isEmpty()) {
            // EXPECT and not ASSERT, since ASSERT can only be used in functions returning void.
            // After a timeout the function goes on and returns whatever the store shows at that
            // moment.
            EXPECT_TRUE(shown.wait(5000)) << "no result for " << typed.toStdString();
        }
        return textsOf(store.shownEntries());
    }

    // A morning hour, so that an entry made a minute earlier still falls on the same day; the
    // retention test at the end counts such an entry as today's.
    test::FakeClock clock{QDateTime(QDate(2025, 3, 12), QTime(9, 30), Qt::LocalTime)};
};

TEST_F(HistorySearchTest, FindsEntriesHoldingEveryTypedWordAsTyped)
{
    HistoryStore store(clock);
    const QStringList texts = {
        QStringLiteral("Meeting notes for Monday"),
        QStringLiteral("Café au lait order"),
        QStringLiteral("the quick brown fox"),
        QStringLiteral("Quickly done"),
        QStringLiteral("C++ \"quoted\" AND OR NOT * -x"),
        QStringLiteral("Straße wird gebaut"),
    };
    for (const QString& text : texts) {
        store.addEntry(text);
        // Gives each entry its own timestamp, one second apart, so that "newest first" has a
        // single possible order.
        clock.advanceMs(1000);
    }
    QStringList all = texts;
    // The texts were added oldest first and the store lists newest first, so the full list is
    // expected in reverse.
    std::reverse(all.begin(), all.end());
    struct Case {
        const char* typed;
        QStringList found; // newest first
    };
    // Each typed word must match the start of some word, in any order and whatever the case or
    // accents: "monday   meet" finds "Meeting notes for Monday", and "NOT" finds both the word NOT
    // and "notes". Quotes, AND and NOT are taken as typed text, not as query operators. A word
    // without a match gives an empty list, whereas input with nothing to search for, such as "*",
    // gives all entries.
    const Case cases[] = {
        {"quick", {"Quickly done", "the quick brown fox"}},
        {"QUICK fox", {"the quick brown fox"}},
        {"cafe", {"Café au lait order"}},
        {"  monday   meet ", {"Meeting notes for Monday"}},
        {"\"quoted\" AND", {"C++ \"quoted\" AND OR NOT * -x"}},
        {"NOT", {"C++ \"quoted\" AND OR NOT * -x", "Meeting notes for Monday"}}, // a word and a start
        {"straße", {"Straße wird gebaut"}},
        {"zebra", {}},
        {"*", all}, // nothing searchable: everything
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(searched(store, QString::fromUtf8(c.typed)), c.found);
    }

    // A search stays current: new entries that match join it, deleted ones leave it at once.
    EXPECT_EQ(searched(store, QStringLiteral("quick")).size(), 2);
    store.addEntry(QStringLiteral("quick thinking"));
    // Set up after addEntry(), so it does not count a signal sent within that call. The search
    // "quick" is still active, and the wait is for the new entry to join its results.
    QSignalSpy shown(&store, &HistoryStore::shownEntriesChanged);
    ASSERT_TRUE(shown.wait(5000));
    EXPECT_EQ(textsOf(store.shownEntries()), (QStringList{"quick thinking", "Quickly done", "the quick brown fox"}));
    // Index 1 is "Quickly done". There is no wait before the next check, so the deletion has to
    // show in the results by the time the call returns.
    store.deleteEntry(store.shownEntries().at(1));
    EXPECT_EQ(textsOf(store.shownEntries()), (QStringList{"quick thinking", "the quick brown fox"}));

    QSignalSpy cleared(&store, &HistoryStore::shownEntriesChanged);
    store.search(QString());
    // Clearing the search is answered within the call: exactly one signal, with no waiting, and
    // the shown list equals the full list again.
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(store.shownEntries(), store.entries());
}

TEST(HistorySearchMarks, MatchesAreFoundWhereTheyStartAWordAccentsAndCaseAside)
{
    using Ranges = QList<std::pair<qsizetype, qsizetype>>;
    // Ranges are a start and an end just past the match, counted in QChars of the text as given,
    // not of a folded form. In "Straße wird gebaut" the ß counts as one, so "geb" is {12, 15};
    // counted as "ss" it would begin at 13. In "renamed name" the "name" inside the first word is
    // passed over and the match starts at 8.
    struct Case {
        const char* text;
        QStringList words;
        Ranges ranges;
    };
    const Case cases[] = {
        {"Café au lait", {"cafe"}, {{0, 4}}},
        {"the CAFÉ", {"café"}, {{4, 8}}},
        {"Café noir", {"cafe"}, {{0, 5}}},     // a combining accent goes with its letter
        {"renamed name", {"name"}, {{8, 12}}}, // not inside a word
        {"Straße wird gebaut", {"STRA", "geb"}, {{0, 4}, {12, 15}}},
        {"nothing here", {"zebra"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(historysearch::matchRanges(QString::fromUtf8(c.text), c.words), c.ranges);
    }
}

// --- Exports, read back ----------------------------------------------------------------------------

QDateTime parsedLocal(const QString& text)
{
    // The format has whole seconds and no zone, so the result is local time without milliseconds.
    // Text that does not fit gives an invalid QDateTime.
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QList<TranscriptionEntry> readText(const QString& text)
{
    QList<TranscriptionEntry> entries;
    // Anchored at both ends, so only a line that is nothing but a timestamp opens an entry. A
    // dictated line that looks the same is indented by two spaces and does not match.
    static const QRegularExpression header(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (header.match(line).hasMatch()) {
            entries.append(TranscriptionEntry{});
            entries.last().timestamp = parsedLocal(line);
            lines.clear();
        } else if (line.startsWith(QStringLiteral("  ")) && !entries.isEmpty()) {
            // Removes just the two spaces of the export, so "    indented" comes back as "
            // indented". A blank line inside a text is kept only if it carries those two spaces; a
            // fully empty line matches neither branch and is skipped as a separator.
            lines << line.mid(2);
            // The text is rebuilt after each line, so the last entry needs no closing step at the
            // end of the input.
            entries.last().text = lines.join(QLatin1Char('\n'));
        }
    }
    return entries;
}

QString markdownUnescaped(const QString& line)
{
    QString out;
    for (qsizetype i = 0; i < line.size(); ++i) {
        // Drops a backslash that stands before ASCII punctuation; the next branch does the same
        // for symbols, because Qt puts characters such as +, < and ~ in that group and isPunct()
        // is false for them. A backslash before a letter, or at the end of the line, stays.
        if (line.at(i) == QLatin1Char('\\') && i + 1 < line.size() && line.at(i + 1).unicode() < 128 &&
            line.at(i + 1).isPunct())
            ++i;
        else if (line.at(i) == QLatin1Char('\\') && i + 1 < line.size() && line.at(i + 1).isSymbol())
            ++i;
        // Appends the character after the skipped backslash without testing it, so an escaped
        // backslash gives one backslash and cannot start another escape.
        out += line.at(i);
    }
    return out;
}

QList<TranscriptionEntry> readMarkdown(const QString& text)
{
    QList<TranscriptionEntry> entries;
    QString day;
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("## "))) {
            // The day stays in force until the next "## " line, since several entries can stand
            // under one heading.
            day = line.mid(3);
        } else if (line.startsWith(QStringLiteral("**")) && line.endsWith(QStringLiteral("**"))) {
            entries.append(TranscriptionEntry{});
            // Joins the day with the time between the asterisks: "**09:29:55**" is 12 characters,
            // and mid(2, 8) leaves "09:29:55".
            entries.last().timestamp = parsedLocal(day + QLatin1Char(' ') + line.mid(2, line.size() - 4));
            lines.clear();
        } else if (line.startsWith(QLatin1Char('>')) && !entries.isEmpty()) {
            // A quoted blank line may be a bare ">" with no space after it, so one or two
            // characters are removed. Unescaping comes after that, otherwise the marker could not
            // be told from the text.
            lines << markdownUnescaped(line.mid(line.startsWith(QStringLiteral("> ")) ? 2 : 1));
            entries.last().text = lines.join(QLatin1Char('\n'));
        }
    }
    return entries;
}

QList<TranscriptionEntry> readJson(const QByteArray& bytes)
{
    QList<TranscriptionEntry> entries;
    for (const QJsonValue& value : QJsonDocument::fromJson(bytes).array()) {
        const QJsonObject object = value.toObject();
        TranscriptionEntry entry;
        entry.id = QUuid::fromString(object.value(QStringLiteral("id")).toString());
        entry.timestamp =
            QDateTime::fromString(object.value(QStringLiteral("timestamp")).toString(), Qt::ISODateWithMs);
        entry.text = object.value(QStringLiteral("text")).toString();
        entry.wordCount = object.value(QStringLiteral("wordCount")).toInt();
        if (object.contains(QStringLiteral("duration")))
            entry.duration = object.value(QStringLiteral("duration")).toDouble();
        if (object.contains(QStringLiteral("model")))
            entry.model = object.value(QStringLiteral("model")).toString();
        // Needs no such test: a missing key gives a null string, and Qt compares that as equal to
        // an empty one.
        entry.originalText = object.value(QStringLiteral("originalText")).toString();
        entries << entry;
    }
    return entries;
}

// RFC 4180 records.
QList<QStringList> csvRecords(const QString& text)
{
    // Walks the text once, with quoted telling whether commas and line ends are content or
    // separators. The input "a ""b"", c",2 followed by CR LF gives one record with the fields a
    // "b", c and 2. A record is added only at its CR LF, so a last line without one is not
    // returned.
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // The doubled quote has to be tested before the single one; otherwise the first of the
            // pair would end the field. Both characters are consumed and one quote is kept.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            record << field;
            field.clear();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            record << field;
            records << record;
            record.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return records;
}

QList<TranscriptionEntry> readCsv(const QString& text)
{
    QList<QStringList> records = csvRecords(text);
    EXPECT_FALSE(records.isEmpty());
    if (records.isEmpty())
        return {};
    // Takes the header row off, so the loop sees data alone, and fixes the column order that the
    // indexes below rely on. There is no column for originalText.
    EXPECT_EQ(records.takeFirst(), (QStringList{"id", "timestamp", "text", "wordCount", "duration", "model"}));
    QList<TranscriptionEntry> entries;
    for (const QStringList& record : records) {
        // A row of another length is reported and then skipped, since record[5] would be out of
        // range on a short one.
        EXPECT_EQ(record.size(), 6);
        if (record.size() != 6)
            continue;
        TranscriptionEntry entry;
        entry.id = QUuid::fromString(record[0]);
        entry.timestamp = QDateTime::fromString(record[1], Qt::ISODateWithMs);
        entry.text = record[2];
        entry.wordCount = record[3].toInt();
        if (!record[4].isEmpty())
            entry.duration = record[4].toDouble();
        if (!record[5].isEmpty())
            entry.model = record[5];
        entries << entry;
    }
    return entries;
}

TEST_F(HistorySearchTest, TheTranscriptBesideAChangedTextIsSearchedToo)
{
    {
        HistoryStore store(clock);
        // "desk" is a word of its own in the transcript, but in the written "DictraDesk" it sits
        // inside a word, where a search does not match. Each of the two searches below can
        // therefore succeed through one of the texts only.
        store.addEntry(QStringLiteral("DictraDesk rocks"), std::nullopt, std::nullopt,
                       QStringLiteral("dictra desk rocks"));
        clock.advanceMs(1000);
        store.addEntry(QStringLiteral("nothing else"));
        store.flush();
    }
    // Searching a second store shows that the transcript is still searchable after a reopening,
    // not just in the store that added it.
    HistoryStore reopened(clock);
    EXPECT_EQ(searched(reopened, QStringLiteral("desk")), QStringList{"DictraDesk rocks"}) << "said, not written";
    EXPECT_EQ(searched(reopened, QStringLiteral("dictradesk")), QStringList{"DictraDesk rocks"}) << "written";
}

TEST_F(HistorySearchTest, EveryExportFormReadsBackToTheEntries)
{
    const QDateTime now = clock.now();
    // Each text carries something one of the forms has to protect: blank and indented lines,
    // commas and quotes for CSV, markup and list starts for Markdown, characters outside ASCII.
    // Some entries share a day and others do not, so the day headings are covered too.
    QList<TranscriptionEntry> entries = {
        test::entryAt(now.addSecs(-5), QStringLiteral("plain words")),
        test::entryAt(now.addSecs(-3600), QStringLiteral("two lines\n\nwith a blank one between")),
        test::entryAt(now.addDays(-1), QStringLiteral("comma, \"quotes\" and ; semicolons")),
        test::entryAt(now.addDays(-2), QStringLiteral("# not a heading *nor bold* _nor_ [a link](x) <b>tag</b> & ~x~")),
        test::entryAt(now.addDays(-2).addSecs(-60),
                      QStringLiteral("1. not a list\n- nor this\n+ nor that\n  indented")),
        test::entryAt(now.addDays(-3), QStringLiteral("Unicode: Grüße, 日本語, 🎙️ and a back\\slash")),
    };
    // Set on one entry each, so that both the filled and the missing case of every optional field
    // are read back.
    entries[1].duration = 12.5;
    entries[2].model = QStringLiteral("gpt-4o-transcribe");
    entries[3].originalText = QStringLiteral("hash not a heading"); // the transcript the replacements changed
    for (const historyexport::Format format : {historyexport::Format::text, historyexport::Format::markdown,
                                               historyexport::Format::json, historyexport::Format::csv}) {
        SCOPED_TRACE(historyexport::nameOf(format).toStdString());
        const QByteArray bytes = historyexport::write(entries, format);
        const QString text = QString::fromUtf8(bytes);
        QList<TranscriptionEntry> read;
        switch (format) {
        case historyexport::Format::text:
            read = readText(text);
            break;
        case historyexport::Format::markdown:
            read = readMarkdown(text);
            break;
        case historyexport::Format::json:
            read = readJson(bytes);
            break;
        case historyexport::Format::csv:
            read = readCsv(text);
            break;
        }
        // Stops the test before read[i] could go past the end. The remaining formats are not tried
        // after such a failure.
        ASSERT_EQ(read.size(), entries.size()) << text.toStdString();
        // The readers for text and Markdown recover just the time and the text, so the other
        // fields are compared for JSON and CSV alone.
        const bool complete = format == historyexport::Format::json || format == historyexport::Format::csv;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(read[i].text, entries[i].text);
            if (complete) {
                EXPECT_EQ(read[i].timestamp, entries[i].timestamp);
                EXPECT_EQ(read[i].id, entries[i].id);
                EXPECT_EQ(read[i].wordCount, entries[i].wordCount);
                EXPECT_EQ(read[i].duration, entries[i].duration);
                EXPECT_EQ(read[i].model, entries[i].model);
                if (format == historyexport::Format::json) {
                    EXPECT_EQ(read[i].originalText, entries[i].originalText);
                }
            } else {
                // These two forms give times to the second, so milliseconds are left out of the
                // comparison.
                EXPECT_EQ(read[i].timestamp.toSecsSinceEpoch(), entries[i].timestamp.toSecsSinceEpoch());
            }
        }
    }
}

TEST_F(HistorySearchTest, TheShownEntriesAreExportedToAFile)
{
    HistoryStore store(clock);
    for (const char* text : {"alpha one", "beta two", "alpha three"}) {
        store.addEntry(QString::fromLatin1(text));
        clock.advanceMs(1000);
    }
    QSignalSpy shown(&store, &HistoryStore::shownEntriesChanged);
    store.search(QStringLiteral("alpha"));
    ASSERT_TRUE(shown.wait(5000));
    QTemporaryDir dir;
    QSignalSpy exported(&store, &HistoryStore::exportFinished);
    const QString path = dir.filePath(QStringLiteral("alpha.md"));
    store.exportShown(historyexport::Format::markdown, path);
    ASSERT_TRUE(exported.wait(5000));
    // The signal carries whether the export succeeded and then a message, which is printed here if
    // it failed.
    EXPECT_TRUE(exported.front().at(0).toBool()) << exported.front().at(1).toString().toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(textsOf(readMarkdown(QString::fromUtf8(file.readAll()))), (QStringList{"alpha three", "alpha one"}));

    // The folder does not exist, so the file cannot be created. The failure has to come through
    // the same signal, as false with a message.
    store.exportShown(historyexport::Format::csv, dir.filePath(QStringLiteral("missing/folder/x.csv")));
    ASSERT_TRUE(exported.wait(5000));
    // The spy keeps earlier signals, so index 1 is this second export.
    EXPECT_FALSE(exported.at(1).at(0).toBool());
    EXPECT_FALSE(exported.at(1).at(1).toString().isEmpty());
}

// --- Retention -------------------------------------------------------------------------------------

// The retention as the application hands it over from the settings, and the settings keeping the
// retention chosen in the store, as the application wires them.
HistoryStore::Retention storedRetention()
{
    const Settings settings;
    // Read anew at each call, so a store constructed later gets what an earlier one saved through
    // the connection below.
    return {settings.integer(Setting::historyRetentionDays), settings.flag(Setting::keepHistory)};
}

void keepRetentionInTheSettings(HistoryStore& store)
{
    // Changes made before this connection are not written to the settings, so the tests connect
    // directly after constructing the store.
    QObject::connect(&store, &HistoryStore::retentionChanged, [](int days, bool keep) {
        Settings settings;
        settings.setValue(Setting::historyRetentionDays, days);
        settings.setValue(Setting::keepHistory, keep);
    });
}

TEST_F(HistorySearchTest, LoweringRetentionRemovesOlderEntriesAndKeepsTheTotals)
{
    const QDateTime now = clock.now();
    // 0 means no age limit, so the entry of 400 days loads as well. It must be set before
    // storedRetention() reads it.
    Settings().setValue(Setting::historyRetentionDays, 0);
    QList<TranscriptionEntry> entries;
    for (const int age : {1, 10, 40, 100, 400})
        entries << test::entryAt(now.addDays(-age), QStringLiteral("%1 days old").arg(age));
    test::storeHistory(entries);
    {
        HistoryStore store(clock, HistoryStore::defaultDatabasePath(), storedRetention());
        keepRetentionInTheSettings(store);
        ASSERT_EQ(store.entries().size(), 5);
        EXPECT_EQ(store.retentionDays(), 0);
        // entriesRemovedBy() only counts and removes nothing, so each line starts from all 5
        // entries. A limit of 90 days would remove those aged 100 and 400; with keeping switched
        // off, the number of days no longer matters and all 5 would go.
        EXPECT_EQ(store.entriesRemovedBy(0, true), 0);
        EXPECT_EQ(store.entriesRemovedBy(365, true), 1);
        EXPECT_EQ(store.entriesRemovedBy(90, true), 2);
        EXPECT_EQ(store.entriesRemovedBy(30, true), 3);
        EXPECT_EQ(store.entriesRemovedBy(7, true), 4);
        EXPECT_EQ(store.entriesRemovedBy(365, false), 5);

        store.setRetention(30, true);
        EXPECT_EQ(textsOf(store.entries()), (QStringList{"1 days old", "10 days old"}));
        EXPECT_EQ(store.totalTranscriptions(), 5);
    }
    EXPECT_EQ(Settings().integer(Setting::historyRetentionDays), 30);
    EXPECT_EQ(textsOf(test::storedEntries()), (QStringList{"1 days old", "10 days old"}));
    HistoryStore restarted(clock, HistoryStore::defaultDatabasePath(), storedRetention());
    EXPECT_EQ(restarted.entries().size(), 2);
    EXPECT_EQ(restarted.totalTranscriptions(), 5);
    // Five entries of three words each, such as "40 days old", make 15, although only two entries
    // remain.
    EXPECT_EQ(restarted.totalWords(), 15);
}

TEST_F(HistorySearchTest, KeepingNothingWritesNoEntryAndStillCounts)
{
    {
        HistoryStore store(clock, HistoryStore::defaultDatabasePath(), storedRetention());
        keepRetentionInTheSettings(store);
        store.addEntry(QStringLiteral("kept before"));
        // The 7 days alone would keep an entry made just now; false overrides them and empties the
        // list.
        store.setRetention(7, false);
        EXPECT_TRUE(store.entries().isEmpty());
        store.addEntry(QStringLiteral("never kept words"));
        EXPECT_TRUE(store.entries().isEmpty());
        EXPECT_EQ(store.todayEntryCount(), 2);
        // "kept before" has 2 words and "never kept words" has 3. The first was removed and the
        // second never stored, yet both count.
        EXPECT_EQ(store.todayWordCount(), 5);
        EXPECT_EQ(store.currentStreak(), 1);
    }
    EXPECT_FALSE(Settings().flag(Setting::keepHistory));
    EXPECT_TRUE(test::storedEntries().isEmpty());
    {
        HistoryStore restarted(clock, HistoryStore::defaultDatabasePath(), storedRetention());
        EXPECT_FALSE(restarted.keepsHistory());
        EXPECT_TRUE(restarted.entries().isEmpty());
        EXPECT_EQ(restarted.todayEntryCount(), 2);
        EXPECT_EQ(restarted.totalWords(), 5);
    }

    // Set by hand while entries were kept: the next start removes them and counts them still.
    test::clearPreferences();
    // The entry is stored first and the flag switched off directly in the settings, with no store
    // open to react. Removing the entry is therefore left to the constructor of the next store.
    test::storeHistory({test::entryAt(clock.now().addSecs(-60), QStringLiteral("left over"))});
    Settings().setValue(Setting::keepHistory, false);
    HistoryStore edited(clock, HistoryStore::defaultDatabasePath(), storedRetention());
    EXPECT_TRUE(edited.entries().isEmpty());
    EXPECT_TRUE(test::storedEntries().isEmpty());
    // Just 1, because the preferences were cleared above and the two entries counted earlier went
    // with them.
    EXPECT_EQ(edited.todayEntryCount(), 1);
}

} // namespace
} // namespace dictra
