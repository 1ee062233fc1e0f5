// SPDX-License-Identifier: MIT
// The text form of replacements and snippets: reading, writing, escapes, malformed lines.
#include "core/text/TextRules.h"

#include "core/text/TextRulesFile.h"

#include <QFile>
#include <QTemporaryDir>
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

TEST(TextRulesFileTest, ExportAndImportRoundTrip)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("words.txt"));
    const QList<TextRule> rules = {
        {QStringLiteral("dictra desk"), QStringLiteral("DictraDesk")},
        {QStringLiteral("insert my address"), QStringLiteral("Jane Roe\n12 Main Street\\Flat 2")},
        {QStringLiteral("grüße"), QStringLiteral("Grüße 🚀")},
    };
    ASSERT_TRUE(textrules::writeFile(path, rules).hasValue());
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()),
              QStringLiteral("dictra desk => DictraDesk\n"
                             "insert my address => Jane Roe\\n12 Main Street\\\\Flat 2\n"
                             "grüße => Grüße 🚀\n"));
    const auto read = textrules::readFile(path);
    ASSERT_TRUE(read.hasValue()) << qPrintable(read.error());
    EXPECT_EQ(read.value().rules, rules);
    EXPECT_TRUE(read.value().errors.isEmpty());
}

TEST(TextRulesFileTest, ImportKeepsGoodLinesAndRefusesFilesItCannotRead)
{
    QTemporaryDir dir;
    const auto fileWith = [&](const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    };
    // Written elsewhere: a byte-order mark, Windows line ends, a malformed line in between.
    const auto mixed = textrules::readFile(fileWith("mixed.txt", "\xEF\xBB\xBFk8s => Kubernetes\r\n"
                                                                 "just words\r\n"
                                                                 "sig => Best,\\nJo\r\n"));
    ASSERT_TRUE(mixed.hasValue());
    EXPECT_EQ(mixed.value().rules, (QList<TextRule>{{QStringLiteral("k8s"), QStringLiteral("Kubernetes")},
                                                    {QStringLiteral("sig"), QStringLiteral("Best,\nJo")}}));
    ASSERT_EQ(mixed.value().errors.size(), 1);
    EXPECT_EQ(mixed.value().errors[0].line, 2);

    const char* refused[] = {"latin1.txt", "binary.bin", "big.txt", "missing.txt"};
    fileWith("latin1.txt", "gr\xfc\xdf => x\n");
    fileWith("binary.bin", QByteArray("a => b\n\0\0", 9));
    fileWith("big.txt", QByteArray(textrules::kMaxFileBytes + 1, 'a'));
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        const auto result = textrules::readFile(dir.filePath(QString::fromLatin1(name)));
        ASSERT_FALSE(result.hasValue());
        EXPECT_FALSE(result.error().isEmpty());
    }

    const auto unwritable = textrules::writeFile(dir.filePath(QStringLiteral("no/such/folder/x.txt")), {});
    EXPECT_FALSE(unwritable.hasValue());
}

TEST(TextRulesFileTest, ImportedEntriesReplaceTheSameSpokenWordsAndAddTheRest)
{
    const QList<TextRule> existing = {{QStringLiteral("k8s"), QStringLiteral("kube")},
                                      {QStringLiteral("dictra desk"), QStringLiteral("DictraDesk")}};
    const QList<TextRule> incoming = {{QStringLiteral("K8S"), QStringLiteral("Kubernetes")},
                                      {QStringLiteral("new  word"), QStringLiteral("NewWord")}};
    EXPECT_EQ(textrules::merged(existing, incoming),
              (QList<TextRule>{{QStringLiteral("k8s"), QStringLiteral("Kubernetes")},
                               {QStringLiteral("dictra desk"), QStringLiteral("DictraDesk")},
                               {QStringLiteral("new  word"), QStringLiteral("NewWord")}}));
}

} // namespace
} // namespace dictra
