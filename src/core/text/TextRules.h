// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

namespace dictra {

// One entry of the user's own words: a replacement ("dictra desk" => "DictraDesk") or a snippet
// ("insert my address" => the address, which may span lines).
struct TextRule {
    QString from;
    QString to;

    bool operator==(const TextRule& other) const = default;
};

// A line of a rule text that could not be read, numbered from 1.
struct TextRuleLineError {
    int line = 0;
    QString reason; // translated, for the user
    QString text;   // the line as it was

    bool operator==(const TextRuleLineError& other) const = default;
};

struct ParsedTextRules {
    QList<TextRule> rules;
    QList<TextRuleLineError> errors;
};

// The text form of a rule list, the same in the settings and in an imported or exported file:
// one entry a line, `from => to`. The first "=>" separates the two sides, so `from` cannot hold
// one; both sides are trimmed of surrounding whitespace. Within either side a backslash escapes:
// `\n` is a line break, `\\` a backslash; a backslash before any other character stays as it is
// (so `C:\temp` reads as written), but the written form always doubles it. Blank lines are
// skipped. A line without "=>", or with an empty side, is reported with its number and the
// other lines are kept. Carriage returns are dropped.
namespace textrules {

ParsedTextRules parse(const QString& text);
// One `from => to` line for each rule, each ending in a newline.
QString format(const QList<TextRule>& rules);

QString escape(const QString& side);
QString unescape(const QString& side);

// The rules of a text, leaving out lines that cannot be read.
QList<TextRule> rulesOf(const QString& text);
// What the replacements of a text write (their `to` sides), each once, in their order.
QStringList targetsOf(const QString& text);

} // namespace textrules
} // namespace dictra
