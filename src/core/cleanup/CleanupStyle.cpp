// SPDX-License-Identifier: MIT
#include "CleanupStyle.h"

#include <QRegularExpression>

namespace dictra::cleanup {
namespace {

// Converts styles to and from their stored names, gives the prompt text of each style and picks
// the style for an application. chooseStyle is where it comes together: it parses the stored
// table, looks up the application's names in it and attaches the user's instructions where the
// style needs them. Parsing and formatting both go through styleKey, so a name is spelled in one
// place only. A bad table line becomes a problem message and the other lines still count. Nothing
// is kept between calls.
constexpr qsizetype kMaxApplicationLength = 100;
const QString kArrow = QStringLiteral("=>");

} // namespace

// styleFromKey searches this list, so a new style must be added here as well as in styleKey, or
// its stored name can be written but not read back.
QList<Style> allStyles()
{
    return {Style::natural,     Style::formal,   Style::casual, Style::message,
            Style::codeComment, Style::verbatim, Style::own};
}

QString styleKey(Style style)
{
    switch (style) {
    case Style::natural:
        return QStringLiteral("natural");
    case Style::formal:
        return QStringLiteral("formal");
    case Style::casual:
        return QStringLiteral("casual");
    case Style::message:
        return QStringLiteral("message");
    case Style::codeComment:
        return QStringLiteral("code-comment");
    case Style::verbatim:
        return QStringLiteral("verbatim");
    case Style::own:
        return QStringLiteral("own");
    }
    // Reached only by a value outside the enumerators; the result is still a key that styleFromKey
    // accepts.
    return QStringLiteral("natural");
}

std::optional<Style> styleFromKey(const QString& key)
{
    // Lower-casing the input is enough because styleKey returns lower-case keys only: "
    // Code-Comment " becomes "code-comment" and matches.
    const QString wanted = key.trimmed().toLower();
    for (Style style : allStyles()) {
        if (styleKey(style) == wanted)
            return style;
    }
    return std::nullopt;
}

QString styleText(Style style)
{
    // Ends in a space because the style's own sentence is appended directly to it.
    const QString keep = QStringLiteral("Keep the speaker's meaning and language; do not translate or add facts. ");
    switch (style) {
    case Style::natural:
    // The user's wishes are not part of this text; they travel separately in
    // StyleChoice::instructions.
    case Style::own:
        return QStringLiteral("Keep the speaker's own words, meaning and language; do not translate, summarise or "
                              "add anything. Format a spoken list as a list, one item per line.");
    case Style::formal:
        return keep + QStringLiteral("Write it in a formal register, as for a business letter or mail: complete "
                                     "sentences, no contractions, no slang, polite and precise wording.");
    case Style::casual:
        return keep + QStringLiteral("Write it in a relaxed, conversational register, as for a chat with friends: "
                                     "contractions are fine, keep the speaker's informal words, add no greeting.");
    case Style::message:
        return keep + QStringLiteral("Write it as a short chat message: brief and direct, no greeting, no "
                                     "sign-off, no signature, one paragraph unless a list was spoken.");
    case Style::codeComment:
        return keep + QStringLiteral("Write it as a terse comment for source code: plain technical wording, no "
                                     "filler, no greeting; write spoken identifiers as code (camelCase or "
                                     "snake_case as spoken); do not add comment markers such as // or #.");
    case Style::verbatim:
        return {};
    }
    return {};
}

QString applicationNameProblem(const QString& application)
{
    const QString name = application.trimmed();
    if (name.isEmpty())
        return QStringLiteral("The application's name is empty");
    // Counts UTF-16 units, not user-perceived characters; a name of exactly 100 passes.
    if (name.size() > kMaxApplicationLength)
        return QStringLiteral("The application's name is longer than %1 characters").arg(kMaxApplicationLength);
    // The name is already trimmed, so this finds inner white space only. An arrow inside would
    // break the stored form, as parse splits at the first one: "a=>b => formal" would read as
    // application "a" with the style "b => formal".
    if (name.contains(QRegularExpression(QStringLiteral("\\s"))) || name.contains(kArrow))
        return QStringLiteral("The application's name holds a space or \"=>\"");
    return {};
}

AppStyleTable AppStyleTable::parse(const QString& text)
{
    AppStyleTable table;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Trimming also removes the carriage return that a "\r\n" line end leaves behind.
        const QString line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        const QString where = QStringLiteral("Line %1: ").arg(i + 1);
        const qsizetype arrow = line.indexOf(kArrow);
        if (arrow < 0) {
            table.problems.append(where + QStringLiteral("no \"=>\" between the application and its style"));
            continue;
        }
        const QString application = line.left(arrow).trimmed();
        const QString key = line.mid(arrow + kArrow.size()).trimmed();
        if (const QString problem = applicationNameProblem(application); !problem.isEmpty()) {
            table.problems.append(where + problem);
            continue;
        }
        const std::optional<Style> style = styleFromKey(key);
        if (!style) {
            table.problems.append(where + QStringLiteral("\"%1\" is no style").arg(key.left(40)));
            continue;
        }
        // Duplicate applications are kept, but styleFor stops at the first match, so a later entry
        // for the same name has no effect.
        table.entries.append({application, *style});
    }
    return table;
}

// Writes entries only: a table that is parsed and formatted again loses its blank and rejected
// lines, and "x=>Formal" comes back as "x => formal".
QString AppStyleTable::format() const
{
    QStringList lines;
    for (const AppStyle& entry : entries)
        lines.append(entry.application.trimmed() + QStringLiteral(" => ") + styleKey(entry.style));
    return lines.join(QLatin1Char('\n'));
}

Style AppStyleTable::styleFor(const QStringList& names, Style fallback) const
{
    // The table's order decides, not the order of names: with "a => formal" above "b => casual",
    // the names {b, a} give formal.
    for (const AppStyle& entry : entries) {
        for (const QString& name : names) {
            if (!name.isEmpty() && entry.application.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
                return entry.style;
        }
    }
    return fallback;
}

StyleChoice chooseStyle(const StyleSettings& settings, const QStringList& application)
{
    // The table is parsed on every call, so changed settings apply at once; its problems are
    // dropped here.
    const Style style = AppStyleTable::parse(settings.appStyles).styleFor(application, settings.fallback);
    // Leaving the instructions empty for other styles keeps two choices of the same style equal,
    // whatever text the settings still hold.
    return {style, style == Style::own ? settings.instructions.trimmed() : QString()};
}

} // namespace dictra::cleanup
