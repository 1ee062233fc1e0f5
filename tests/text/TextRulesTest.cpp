// SPDX-License-Identifier: MIT
// The text form of replacements and snippets: reading, writing, escapes, malformed lines.
#include "core/text/TextRules.h"

#include <gtest/gtest.h>

namespace dictra {
namespace {

TEST(TextRulesTest, ReadsEntriesAndReportsMalformedLinesByNumber)
{
    const QString text = QStringLiteral("dictra desk => DictraDesk\n"
                                        "\n"
                                        "no arrow here\n"
                                        "  k8s   =>   Kubernetes  \r\n"
                                        " => nothing before\n"
                                        "nothing after =>   \n"
                                        "a => b => c\n"
                                        "sig => Best,\\nJo\n"
                                        "#tag => Tag");
    const ParsedTextRules parsed = textrules::parse(text);
    const QList<TextRule> expected = {{QStringLiteral("dictra desk"), QStringLiteral("DictraDesk")},
                                      {QStringLiteral("k8s"), QStringLiteral("Kubernetes")},
                                      {QStringLiteral("a"), QStringLiteral("b => c")},
                                      {QStringLiteral("sig"), QStringLiteral("Best,\nJo")},
                                      {QStringLiteral("#tag"), QStringLiteral("Tag")}};
    EXPECT_EQ(parsed.rules, expected);
    ASSERT_EQ(parsed.errors.size(), 3);
    EXPECT_EQ(parsed.errors[0].line, 3);
    EXPECT_EQ(parsed.errors[0].text, QStringLiteral("no arrow here"));
    EXPECT_EQ(parsed.errors[1].line, 5);
    EXPECT_EQ(parsed.errors[2].line, 6);
    for (const TextRuleLineError& error : parsed.errors)
        EXPECT_FALSE(error.reason.isEmpty()) << error.line;
}

TEST(TextRulesTest, Escapes)
{
    struct EscapeCase {
        QString side;
        QString written;
    };
    const EscapeCase cases[] = {
        {QStringLiteral("plain"), QStringLiteral("plain")},
        {QStringLiteral("two\nlines"), QStringLiteral("two\\nlines")},
        {QStringLiteral("back\\slash"), QStringLiteral("back\\\\slash")},
        {QStringLiteral("a literal \\n"), QStringLiteral("a literal \\\\n")},
        {QStringLiteral("ends in \\"), QStringLiteral("ends in \\\\")},
        {QStringLiteral("crlf\r\nline"), QStringLiteral("crlf\\nline")},
    };
    for (const EscapeCase& c : cases) {
        EXPECT_EQ(textrules::escape(c.side), c.written) << qPrintable(c.side);
        EXPECT_EQ(textrules::unescape(c.written), QString(c.side).remove(u'\r')) << qPrintable(c.written);
    }
    // A backslash before anything else stays, so a hand-written path reads as meant.
    EXPECT_EQ(textrules::unescape(QStringLiteral("C:\\temp\\x")), QStringLiteral("C:\\temp\\x"));
    EXPECT_EQ(textrules::unescape(QStringLiteral("trailing \\")), QStringLiteral("trailing \\"));
}

TEST(TextRulesTest, RoundTripThroughTheFileForm)
{
    const QList<TextRule> rules = {
        {QStringLiteral("dictra desk"), QStringLiteral("DictraDesk")},
        {QStringLiteral("insert my address"), QStringLiteral("Jane Roe\n12 Main Street\n\nSpringfield")},
        {QStringLiteral("path"), QStringLiteral("C:\\new\\table")},
        {QStringLiteral("literal"), QStringLiteral("a \\n stays a backslash and n")},
        {QStringLiteral("über"), QStringLiteral("Über 🚀 => arrow")},
        {QStringLiteral("#hash"), QStringLiteral("# not a comment")},
    };
    const QString written = textrules::format(rules);
    EXPECT_EQ(written.count(u'\n'), rules.size()) << "one line an entry";
    const ParsedTextRules read = textrules::parse(written);
    EXPECT_TRUE(read.errors.isEmpty());
    EXPECT_EQ(read.rules, rules);
    EXPECT_EQ(textrules::format(read.rules), written);
}

} // namespace
} // namespace dictra
