// SPDX-License-Identifier: MIT
// The transcript kept beside a tidied text: it survives a restart, readers that do not know it
// see the entry they always saw, and entries written before it load unchanged.
#include "HistoryTestSupport.h"
#include "core/history/HistoryExport.h"
#include "core/history/HistoryStore.h"
#include "fakes/FakeClock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace dictra {
namespace {

// Checks that an entry's optional second text, originalText, passes through JSON encoding and
// decoding, the JSON export, the store and its search while the entry's other fields stay as they
// were. The first three tests work on encoded bytes alone. The other three build a HistoryStore,
// and they clear the preferences first because a store loads what is already saved when it is
// constructed. kTime feeds both the sample entry and the fake clocks, so those times are fixed.
const QDateTime kTime(QDate(2027, 1, 2), QTime(9, 15, 30, 250), Qt::UTC);

TEST(HistoryOriginalText, OlderReadersSeeTheSameEntry)
{
    TranscriptionEntry tidied =
        TranscriptionEntry::make(QStringLiteral("So we meet at four."), kTime, 2.5, QStringLiteral("gpt-transcribe"));
    tidied.originalText = QStringLiteral("um so we meet at three, no, at four");
    // A copy rather than a second make() call, so that originalText is the sole difference between
    // the two encodings compared below.
    TranscriptionEntry plain = tidied;
    plain.originalText.clear();

    const QJsonObject withOriginal =
        QJsonDocument::fromJson(historyjson::encode({tidied}).value()).array().first().toObject();
    QJsonObject withoutIt = withOriginal;
    // take() returns the value and also removes the key, so this line both checks the transcript
    // and prepares withoutIt for the comparison that follows. withOriginal keeps its key, as the
    // two objects are separate values.
    EXPECT_EQ(withoutIt.take(QStringLiteral("originalText")).toString(), tidied.originalText);
    // Everything a reader of the earlier form reads is what it was: the new key only adds.
    EXPECT_EQ(withoutIt, QJsonDocument::fromJson(historyjson::encode({plain}).value()).array().first().toObject());
    EXPECT_EQ(withOriginal.value(QStringLiteral("text")).toString(), tidied.text);
    // The count follows the tidied text: "So we meet at four." has 5 words, while the transcript
    // has 9.
    EXPECT_EQ(withOriginal.value(QStringLiteral("wordCount")).toInt(), 5);

    // The JSON export carries it too.
    const QJsonObject exported =
        QJsonDocument::fromJson(historyexport::write({tidied}, historyexport::Format::json)).array().first().toObject();
    EXPECT_EQ(exported.value(QStringLiteral("originalText")).toString(), tidied.originalText);

    const historyjson::DecodeResult back = historyjson::decode(historyjson::encode({tidied}).value());
    ASSERT_TRUE(back.ok);
    // An ASSERT, because first() on an empty list is not allowed; the test has to stop here if
    // nothing was decoded.
    ASSERT_EQ(back.entries.size(), 1);
    EXPECT_EQ(back.entries.first(), tidied);
    EXPECT_TRUE(back.skipped.isEmpty());
}

TEST(HistoryOriginalText, EntriesOfEarlierVersionsLoad)
{
    // As written before the key existed (and before "model").
    const QByteArray old =
        R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"hello there","timestamp":820488930.25,)"
        R"("wordCount":2},{"id":"7F9619FF-8B86-D011-B42D-00C04FC964FF","text":"one","timestamp":)"
        R"(820488931,"duration":1.5,"wordCount":1,"model":"gpt-4o-transcribe"}])";
    const historyjson::DecodeResult loaded = historyjson::decode(old);
    ASSERT_TRUE(loaded.ok);
    ASSERT_EQ(loaded.entries.size(), 2);
    EXPECT_EQ(loaded.entries[0].text, QStringLiteral("hello there"));
    EXPECT_EQ(loaded.entries[0].wordCount, 2);
    // A missing key gives an empty string, not an error. The first record also lacks duration and
    // model, the second has both, so neither key is tied to the presence of originalText.
    EXPECT_TRUE(loaded.entries[0].originalText.isEmpty());
    EXPECT_TRUE(loaded.entries[1].originalText.isEmpty());
    EXPECT_EQ(loaded.entries[1].duration, 1.5);
}

TEST(HistoryOriginalText, ANonTextOriginalIsLeftOutAndTheEntryKept)
{
    const QByteArray odd = R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"hello","timestamp":820488930,)"
                           R"("wordCount":1,"originalText":42}])";
    const historyjson::DecodeResult loaded = historyjson::decode(odd);
    ASSERT_EQ(loaded.entries.size(), 1);
    EXPECT_EQ(loaded.entries[0].text, QStringLiteral("hello"));
    // The number 42 is dropped and not turned into the text "42". An optional field of the wrong
    // type costs that field alone, not the entry.
    EXPECT_TRUE(loaded.entries[0].originalText.isEmpty());
}

TEST(HistoryOriginalText, StoreKeepsBothTextsAcrossARestart)
{
    test::clearPreferences();
    test::FakeClock clock{kTime};
    {
        // The inner scope ends this store before the second one opens, so what the second one
        // holds can come only from what was saved.
        HistoryStore store(clock);
        store.addEntry(QStringLiteral("Buy:\n- milk\n- eggs"), std::nullopt, QStringLiteral("gpt-transcribe"),
                       QStringLiteral("buy milk and uh eggs"));
        store.addEntry(QStringLiteral("untidied"));
        store.flush();
    }
    HistoryStore restarted(clock);
    ASSERT_EQ(restarted.entries().size(), 2);
    // Entries are listed newest first, so index 0 is "untidied", the one added last. The clock
    // does not move between the two calls, so their order here rests on the order of adding.
    EXPECT_TRUE(restarted.entries()[0].originalText.isEmpty());
    EXPECT_EQ(restarted.entries()[1].text, QStringLiteral("Buy:\n- milk\n- eggs"));
    EXPECT_EQ(restarted.entries()[1].originalText, QStringLiteral("buy milk and uh eggs"));
    // The expected value comes from countWords itself, so this test does not settle whether a list
    // dash counts as a word, only that the tidied text is what gets counted.
    EXPECT_EQ(restarted.entries()[1].wordCount, TranscriptionEntry::countWords(QStringLiteral("Buy:\n- milk\n- eggs")));
}

TEST(HistoryOriginalText, AStoredJsonHistoryMovesIntoTheDatabaseWithItsOriginals)
{
    test::clearPreferences();
    const QByteArray stored =
        R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"So at four.","timestamp":820488930,)"
        R"("wordCount":3,"originalText":"um at three, no, at four"},)"
        R"({"id":"7F9619FF-8B86-D011-B42D-00C04FC964FF","text":"hello there","timestamp":820488900,)"
        R"("wordCount":2}])";
    // Has to be written before the store is constructed: the entries are expected in the store
    // directly after construction, with no further call.
    ASSERT_TRUE(prefs::writeData(QString::fromLatin1(prefs::kHistory), stored));
    test::FakeClock clock{kTime};
    HistoryStore store(clock);
    ASSERT_EQ(store.entries().size(), 2);
    EXPECT_EQ(store.entries()[0].text, QStringLiteral("So at four."));
    EXPECT_EQ(store.entries()[0].originalText, QStringLiteral("um at three, no, at four"));
    EXPECT_EQ(store.entries()[1].text, QStringLiteral("hello there"));
    EXPECT_EQ(store.entries()[1].wordCount, 2);
    EXPECT_TRUE(store.entries()[1].originalText.isEmpty());
}

TEST(HistoryOriginalText, ASearchFindsATidiedEntryByWhatWasSaid)
{
    test::clearPreferences();
    test::FakeClock clock{kTime};
    HistoryStore store(clock);
    // "three" stands in the transcript alone, so a hit on it proves that the transcript is
    // searched. The result is still the entry with its tidied text.
    store.addEntry(QStringLiteral("So we meet at four."), std::nullopt, std::nullopt,
                   QStringLiteral("um so we meet at three, no, at four"));
    store.addEntry(QStringLiteral("Lunch at noon."));
    // The spy is set up before search() so that it also catches a signal sent during that call.
    // wait() reports just signals that arrive after it starts, hence the count check in front of
    // it.
    QSignalSpy shown(&store, &HistoryStore::shownEntriesChanged);
    store.search(QStringLiteral("three"));
    ASSERT_TRUE(shown.count() > 0 || shown.wait(5000));
    ASSERT_EQ(store.shownEntries().size(), 1);
    EXPECT_EQ(store.shownEntries().first().text, QStringLiteral("So we meet at four."));
}

} // namespace
} // namespace dictra
