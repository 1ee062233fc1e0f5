// SPDX-License-Identifier: MIT
#include "core/text/TextRules.h"

#include <QCoreApplication>

namespace dictra::textrules {
namespace {

// Turns a rule list into its one-line-per-entry text and back. parse() cuts each line at its first
// arrow and unescapes the two halves, collecting rules and numbered errors side by side; format()
// writes the same shape through escape(). rulesOf() and targetsOf() run a full parse on each call
// and keep only part of its result. Nothing is held between calls.
const QString kArrow = QStringLiteral("=>");

QString reasonText(const char* source)
{
    return QCoreApplication::translate("TextRules", source);
}

} // namespace

QString escape(const QString& side)
{
    QString out;
    out.reserve(side.size() + 8);
    for (const QChar c : side) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            continue; // reading drops them too
        else
            out += c;
    }
    return out;
}

QString unescape(const QString& side)
{
    QString out;
    out.reserve(side.size());
    // One pass from left to right, each pair consumed whole: the three characters `\\n` give a
    // backslash and an n, not a line break. Two separate replace passes would confuse them.
    for (qsizetype i = 0; i < side.size(); ++i) {
        const QChar c = side.at(i);
        if (c == u'\\' && i + 1 < side.size()) {
            const QChar next = side.at(i + 1);
            if (next == u'n') {
                out += u'\n';
                ++i;
                continue;
            }
            if (next == u'\\') {
                out += u'\\';
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

ParsedTextRules parse(const QString& text)
{
    ParsedTextRules parsed;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Carriage returns (Windows line ends, or strays) have no place in an entry.
        const QString line = QString(lines.at(i)).remove(u'\r');
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        // Blank lines count too, so the number is the line's place in the whole text.
        const int number = int(i) + 1;
        const qsizetype arrow = line.indexOf(kArrow);
        if (arrow < 0) {
            parsed.errors.append(
                {number, reasonText(QT_TRANSLATE_NOOP("TextRules", "no \"=>\" between the two sides")), line});
            continue;
        }
        // The second trim removes line breaks that unescaping put at the ends, so a side of only
        // `\n` counts as empty.
        const QString from = unescape(line.left(arrow).trimmed()).trimmed();
        // Not trimmed again after unescaping: a snippet may begin or end with a line break written
        // as `\n`.
        const QString to = unescape(line.mid(arrow + kArrow.size()).trimmed());
        if (from.isEmpty()) {
            parsed.errors.append({number, reasonText(QT_TRANSLATE_NOOP("TextRules", "nothing before \"=>\"")), line});
            continue;
        }
        if (to.trimmed().isEmpty()) {
            parsed.errors.append({number, reasonText(QT_TRANSLATE_NOOP("TextRules", "nothing after \"=>\"")), line});
            continue;
        }
        parsed.rules.append({from, to});
    }
    return parsed;
}

QString format(const QList<TextRule>& rules)
{
    QString out;
    for (const TextRule& rule : rules)
        out += escape(rule.from) + QStringLiteral(" => ") + escape(rule.to) + u'\n';
    return out;
}

QList<TextRule> rulesOf(const QString& text)
{
    return parse(text).rules;
}

QStringList targetsOf(const QString& text)
{
    QStringList targets;
    for (const TextRule& rule : parse(text).rules) {
        // Compared exactly, so targets that differ only in case are both kept.
        if (!targets.contains(rule.to))
            targets.append(rule.to);
    }
    return targets;
}

} // namespace dictra::textrules
