// SPDX-License-Identifier: MIT
// Replacements and snippets applied to transcripts: a table of transcripts and entries.
#include "core/text/TextReplacer.h"

#include <gtest/gtest.h>

namespace dictra {
namespace {

struct Case {
    const char* name;
    QList<TextRule> replacements;
    QList<TextRule> snippets;
    QString transcript;
    QString expected;
};

QList<TextRule> rules(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    QList<TextRule> out;
    for (const auto& [from, to] : pairs)
        out.append({QString::fromUtf8(from), QString::fromUtf8(to)});
    return out;
}

const QString kAddress = QStringLiteral("Jane Roe\n12 Main Street\nSpringfield");

std::vector<Case> cases()
{
    const auto names = rules({{"dictra desk", "DictraDesk"}, {"k8s", "Kubernetes"}});
    const auto address = rules({{"insert my address", "Jane Roe\n12 Main Street\nSpringfield"}});
    return {
        // Whole words, case, punctuation.
        {"plain", names, {}, "I use dictra desk daily", "I use DictraDesk daily"},
        {"case ignored", names, {}, "Dictra Desk and K8S", "DictraDesk and Kubernetes"},
        {"punctuation kept", names, {}, "\"Dictra desk,\" (k8s)!", "\"DictraDesk,\" (Kubernetes)!"},
        {"at both ends", names, {}, "k8s", "Kubernetes"},
        {"whitespace between words", names, {}, "dictra \t desk", "DictraDesk"},
        {"line break between words", names, {}, "dictra\ndesk.", "DictraDesk."},
        {"hyphen is not a space", names, {}, "dictra-desk", "dictra-desk"},
        {"inside a word", names, {}, "k8ss and mk8s", "k8ss and mk8s"},
        {"prefix of a word", names, {}, "dictra desktop", "dictra desktop"},
        {"digits belong to words", rules({{"v2", "version two"}}), {}, "v2 v20 2v2", "version two v20 2v2"},
        {"underscore belongs to words", names, {}, "k8s_cluster k8s.", "k8s_cluster Kubernetes."},
        {"apostrophe inside a word", rules({{"don", "Don"}}), {}, "don't call don", "don't call Don"},
        {"typographic apostrophe", rules({{"don't", "do not"}}), {}, "Don\u2019t go", "do not go"},
        {"every occurrence", names, {}, "k8s, k8s; k8s", "Kubernetes, Kubernetes; Kubernetes"},
        {"target is not matched again", rules({{"a", "a b"}, {"b", "c"}}), {}, "a b", "a b c"},
        {"no cascade", rules({{"one", "two"}, {"two", "three"}}), {}, "one two", "two three"},
        {"replacement keeps its case", rules({{"iphone", "iPhone"}}), {}, "IPHONE", "iPhone"},
        {"entry with punctuation",
         rules({{"c++", "C++"}, {"node.js", "Node.js"}}),
         {},
         "c++ and node.js.",
         "C++ and Node.js."},
        {"trailing punctuation entry ends anywhere", rules({{"c++", "C++"}}), {}, "c++x", "C++x"},
        {"leading punctuation entry", rules({{"#hash", "#tag"}}), {}, "a #hash b", "a #tag b"},
        {"nothing matches", names, {}, "hello world", "hello world"},
        {"empty transcript", names, {}, "", ""},
        // Unicode.
        {"umlauts", rules({{"über", "Ueber"}}), {}, "ÜBER über überall", "Ueber Ueber überall"},
        {"sharp s stays a word", rules({{"straße", "Strasse"}}), {}, "Straße straßen", "Strasse straßen"},
        {"cyrillic", rules({{"привет", "Hi"}}), {}, "Привет, мир", "Hi, мир"},
        {"greek final sigma folds", rules({{"ΟΔΟΣ", "street"}}), {}, "οδος", "street"},
        {"combining mark belongs to the word", rules({{"cafe", "café"}}), {}, "cafe\u0301 cafe", "cafe\u0301 café"},
        {"letters beyond the BMP", rules({{"𝐀bc", "ABC"}}), {}, "x 𝐀bc 𝐀bcd", "x ABC 𝐀bcd"},
        {"emoji around a word", names, {}, "🚀k8s🚀", "🚀Kubernetes🚀"},
        {"no-break space between words", names, {}, "dictra\u00a0desk", "DictraDesk"},
        {"script without spaces matches only apart", rules({{"東京", "Tokyo"}}), {}, "東京 東京都", "Tokyo 東京都"},
        // Overlapping entries: the longest at a place wins, read from the left.
        {"longest first",
         rules({{"dictra", "Dictra"}, {"dictra desk", "DictraDesk"}}),
         {},
         "dictra desk and dictra",
         "DictraDesk and Dictra"},
        {"longest first whatever the order",
         rules({{"dictra desk", "DictraDesk"}, {"dictra", "Dictra"}}),
         {},
         "dictra desk and dictra",
         "DictraDesk and Dictra"},
        {"leftmost wins", rules({{"new york", "NYC"}, {"york city", "YC"}}), {}, "new york city", "NYC city"},
        {"first listed wins a tie", rules({{"k8s", "Kubernetes"}, {"K8S", "kube"}}), {}, "k8s", "Kubernetes"},
        // Snippets.
        {"only the trigger", {}, address, "Insert my address.", kAddress},
        {"only the trigger, spaces and case", {}, address, "  INSERT  my address!  ", kAddress},
        {"only the trigger, ellipsis", {}, address, "insert my address\u2026", kAddress},
        {"snippet inside a dictation",
         {},
         address,
         "Please insert my address, thanks.",
         QStringLiteral("Please %1, thanks.").arg(kAddress)},
        {"trigger that is part of a word", {}, address, "reinsert my addresses", "reinsert my addresses"},
        {"trigger with more after it", {}, address, "insert my address book", QStringLiteral("%1 book").arg(kAddress)},
        {"snippet beats a replacement of the same length", rules({{"sig", "SIG"}}), rules({{"sig", "Best,\nJo"}}),
         "a sig", "a Best,\nJo"},
        {"longer replacement beats a snippet", rules({{"sig off", "signed off"}}), rules({{"sig", "Best,\nJo"}}),
         "sig off now", "signed off now"},
        {"replacements and snippets together", names, address, "dictra desk: insert my address",
         QStringLiteral("DictraDesk: %1").arg(kAddress)},
        {"snippet text is kept as written", {}, rules({{"shrug", "¯\\_(ツ)_/¯"}}), "Shrug.", "¯\\_(ツ)_/¯"},
    };
}

TEST(TextReplacerTest, TranscriptsAndEntries)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const TextReplacer replacer(c.replacements, c.snippets);
        EXPECT_EQ(replacer.apply(c.transcript), c.expected) << qPrintable(c.transcript);
    }
}

TEST(TextReplacerTest, NoEntriesLeavesTheTextAlone)
{
    const TextReplacer none;
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(none.apply(QStringLiteral("dictra desk")), QStringLiteral("dictra desk"));
    // Entries that are only whitespace are no entries.
    const TextReplacer blank({{QStringLiteral("  "), QStringLiteral("x")}}, {});
    EXPECT_TRUE(blank.isEmpty());
    EXPECT_EQ(blank.apply(QStringLiteral("a  b")), QStringLiteral("a  b"));
}

TEST(TextReplacerTest, LongTranscriptWithManyEntries)
{
    QList<TextRule> replacements;
    for (int i = 0; i < 1000; ++i)
        replacements.append({QStringLiteral("term%1").arg(i), QStringLiteral("Term-%1").arg(i)});
    QList<TextRule> snippets;
    for (int i = 0; i < 100; ++i)
        snippets.append({QStringLiteral("insert block %1").arg(i), QStringLiteral("<block %1>").arg(i)});
    const TextReplacer replacer(replacements, snippets);
    EXPECT_EQ(replacer.apply(QStringLiteral("term7 and term999, then insert block 42; term1000")),
              QStringLiteral("Term-7 and Term-999, then <block 42>; term1000"));
}

} // namespace
} // namespace dictra
