// SPDX-License-Identifier: MIT
#include "core/history/HistoryExport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QUuid>
#include <cmath>

namespace dictra::historyexport {

namespace {

// Renders a list of entries as text, Markdown, JSON or CSV and returns UTF-8 bytes. write() picks
// one writer per format; each walks the list once, in the order given, and builds the whole
// document in memory. JSON and CSV share the id and timestamp forms, while text and Markdown split
// the entry's text into lines through linesOf(). The format names work both ways: formatNamed()
// looks a name up by comparing it with what nameOf() returns.
QString idText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Brings all line ends to \n before splitting. CRLF has to go first: replacing a lone \r earlier
// would turn "a\r\nb" into three lines instead of two. Empty text still gives one empty line.
QStringList linesOf(const QString& text)
{
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    unified.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return unified.split(QLatin1Char('\n'));
}

QString writeText(const QList<TranscriptionEntry>& entries)
{
    QString out;
    for (const TranscriptionEntry& entry : entries) {
        out += entry.timestamp.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('\n');
        for (const QString& line : linesOf(entry.text))
            out += QStringLiteral("  ") + line + QLatin1Char('\n');
        out += QLatin1Char('\n');
    }
    return out;
}

// Backslash before every character Markdown could read as markup; at the start of a line also
// before the characters that begin a list, a heading rule or a numbered item.
QString markdownEscaped(const QString& line)
{
    static const QString special = QStringLiteral("\\`*_[]<>#|~&!");
    QString out;
    out.reserve(line.size() + 8);
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        // True while only blanks have been written, so an indented "- item" is escaped as well,
        // but the hyphen in "well-known" is not.
        const bool atStart = out.trimmed().isEmpty();
        bool escape = special.contains(c);
        if (!escape && atStart && (c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('=')))
            escape = true;
        if (!escape && c == QLatin1Char('.') && i > 0 && line.at(i - 1).isDigit()) {
            // "1." opening a line would start a numbered list.
            qsizetype start = i - 1;
            // Walks back over the whole number to see what precedes it. In "12. Milk" nothing
            // does, so it becomes "12\. Milk"; in "v1.2" the "v" does, and the dot stays as it is.
            while (start > 0 && line.at(start - 1).isDigit())
                --start;
            escape = line.left(start).trimmed().isEmpty();
        }
        if (escape)
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// Groups entries by local day, comparing each only with the one before it. The list must therefore
// be sorted by time, in either direction; a day that comes up again later gets a second heading.
QString writeMarkdown(const QList<TranscriptionEntry>& entries)
{
    QString out = QStringLiteral("# DictraDesk history\n");
    QDate day;
    for (const TranscriptionEntry& entry : entries) {
        const QDateTime local = entry.timestamp.toLocalTime();
        if (local.date() != day) {
            day = local.date();
            out += QStringLiteral("\n## ") + day.toString(Qt::ISODate) + QLatin1Char('\n');
        }
        out += QStringLiteral("\n**") + local.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("**\n\n");
        // An empty line is still written as ">", because a truly blank line would end the block
        // quote and split the entry.
        for (const QString& line : linesOf(entry.text))
            out += line.isEmpty() ? QStringLiteral(">\n")
                                  : QStringLiteral("> ") + markdownEscaped(line) + QLatin1Char('\n');
    }
    return out;
}

QByteArray writeJson(const QList<TranscriptionEntry>& entries)
{
    QJsonArray array;
    for (const TranscriptionEntry& entry : entries) {
        QJsonObject object;
        object.insert(QStringLiteral("id"), idText(entry.id));
        object.insert(QStringLiteral("timestamp"), timestampText(entry.timestamp, true));
        object.insert(QStringLiteral("text"), entry.text);
        object.insert(QStringLiteral("wordCount"), entry.wordCount);
        // JSON has no NaN or infinity, so such a duration is left out like an unknown one.
        if (entry.duration && std::isfinite(*entry.duration))
            object.insert(QStringLiteral("duration"), *entry.duration);
        if (entry.model)
            object.insert(QStringLiteral("model"), *entry.model);
        if (!entry.originalText.isEmpty())
            object.insert(QStringLiteral("originalText"), entry.originalText);
        if (entry.isEdit()) {
            object.insert(QStringLiteral("kind"), entry.kind);
            object.insert(QStringLiteral("instruction"), entry.instruction);
            object.insert(QStringLiteral("selection"), entry.selection);
        }
        if (!entry.style.isEmpty())
            object.insert(QStringLiteral("style"), entry.style);
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: say "hi" becomes "say ""hi""". Line breaks stay within the quoted field.
QString csvField(const QString& value)
{
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\n')) &&
        !value.contains(QLatin1Char('\r')))
        return value;
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString writeCsv(const QList<TranscriptionEntry>& entries)
{
    QString out = QStringLiteral("id,timestamp,text,wordCount,duration,model\r\n");
    for (const TranscriptionEntry& entry : entries) {
        // Seventeen significant digits let a reader get the identical double back, so 0.1 is
        // written as 0.10000000000000001. An unknown or non-finite duration leaves the field empty
        // but keeps its comma.
        const QString duration =
            entry.duration && std::isfinite(*entry.duration) ? QString::number(*entry.duration, 'g', 17) : QString();
        out += QStringList{idText(entry.id),
                           timestampText(entry.timestamp, true),
                           csvField(entry.text),
                           QString::number(entry.wordCount),
                           duration,
                           csvField(entry.model.value_or(QString()))}
                   .join(QLatin1Char(',')) +
               QStringLiteral("\r\n");
    }
    return out;
}

} // namespace

// The match is exact and case-sensitive; any other name gives nullopt. A format added to the enum
// must also be added to this list, or its name will not be recognised.
std::optional<Format> formatNamed(const QString& name)
{
    for (const Format format : {Format::text, Format::markdown, Format::json, Format::csv}) {
        if (name == nameOf(format))
            return format;
    }
    return std::nullopt;
}

QString nameOf(Format format)
{
    switch (format) {
    case Format::text:
        return QStringLiteral("text");
    case Format::markdown:
        return QStringLiteral("markdown");
    case Format::json:
        return QStringLiteral("json");
    case Format::csv:
        return QStringLiteral("csv");
    }
    return {};
}

QString suffixOf(Format format)
{
    switch (format) {
    case Format::text:
        return QStringLiteral("txt");
    case Format::markdown:
        return QStringLiteral("md");
    case Format::json:
        return QStringLiteral("json");
    case Format::csv:
        return QStringLiteral("csv");
    }
    return {};
}

// A plain local QDateTime prints without its offset in ISO form. Converting to a fixed offset adds
// it, as in 2024-05-01T14:30:00.000+02:00; at offset zero Qt writes Z. The offset is the one in
// force at that time, so summer and winter entries can differ.
QString timestampText(const QDateTime& time, bool withMilliseconds)
{
    const QDateTime local = time.toLocalTime();
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(withMilliseconds ? Qt::ISODateWithMs : Qt::ISODate);
}

// With no entries, text is empty, Markdown has only its title, JSON is an empty array and CSV only
// its header line.
QByteArray write(const QList<TranscriptionEntry>& entries, Format format)
{
    switch (format) {
    case Format::text:
        return writeText(entries).toUtf8();
    case Format::markdown:
        return writeMarkdown(entries).toUtf8();
    case Format::json:
        return writeJson(entries);
    case Format::csv:
        return writeCsv(entries).toUtf8();
    }
    return {};
}

} // namespace dictra::historyexport
