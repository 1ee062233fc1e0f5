// SPDX-License-Identifier: MIT
// What the replacements write is sent with the vocabulary as words to recognise.
#include "core/settings/Settings.h"
#include "core/transcription/TranscriptionOptions.h"
#include "fakes/StoredPreferences.h"
#include "fakes/TestSupport.h"

#include <gtest/gtest.h>

namespace dictra {
namespace {

TEST(KeywordHintTest, ReplacementTargetsJoinTheVocabulary)
{
    using transcriptionoptions::vocabularyWith;
    const struct {
        const char* vocabulary;
        QStringList words;
        const char* expected;
    } cases[] = {
        {"", {"DictraDesk", "Kubernetes"}, "DictraDesk, Kubernetes"},
        {"Siobhán", {"DictraDesk"}, "Siobhán, DictraDesk"},
        {"dictradesk,\nSiobhán ",
         {"DictraDesk", "siobhán", "Kubernetes", "Kubernetes"},
         "dictradesk,\nSiobhán, Kubernetes"},
        {"a", {"", "  ", "with, comma", "two\nlines", " Trimmed "}, "a, Trimmed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vocabulary);
        EXPECT_EQ(vocabularyWith(QString::fromUtf8(c.vocabulary), c.words), QString::fromUtf8(c.expected));
    }
    // Words that would pass the cap are left out; a shorter one after them still fits.
    const QString full(transcriptionoptions::kMaxPromptLength - 5, QLatin1Char('x'));
    EXPECT_EQ(vocabularyWith(full, {QStringLiteral("toolong"), QStringLiteral("ok")}), full + QStringLiteral(", ok"));
}

TEST(KeywordHintTest, StoredReplacementsReachTheRequest)
{
    test::clearPreferences();
    prefs::writeText(QString::fromLatin1(prefs::kTranscriptionPrompt), QStringLiteral("Siobhán"));
    prefs::writeText(QString::fromLatin1(prefs::kReplacements),
                     QStringLiteral("dictra desk => DictraDesk\nk8s => Kubernetes\nbroken line\n"));
    prefs::writeText(QString::fromLatin1(prefs::kSnippets), QStringLiteral("my address => Jane Roe\\n12 Main St\n"));
    const TranscriptionOptions options = Settings().transcriptionOptions();
    test::clearPreferences();
    EXPECT_EQ(options.prompt, QStringLiteral("Siobhán, DictraDesk, Kubernetes")) << "snippets are no vocabulary";
}

} // namespace
} // namespace dictra
