// SPDX-License-Identifier: MIT
#include "core/text/TextRulesFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QStringDecoder>

namespace dictra::textrules {
// Moves rule lists between disk and memory and joins two of them. readFile() turns a file away by
// size, NUL bytes or broken UTF-8 before parse() sees it, so its error concerns the whole file
// while bad lines travel inside the result. writeFile() sends the output of format() through a
// QSaveFile. merged() works on lists alone, without touching the disk.
Expected<ParsedTextRules, QString> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return unexpected(
            QCoreApplication::translate("TextRules", "Couldn't open the file: %1").arg(file.errorString()));
    if (file.size() > kMaxFileBytes)
        return unexpected(QCoreApplication::translate("TextRules", "The file is larger than %1 MiB")
                              .arg(kMaxFileBytes / (1024 * 1024)));
    // Asking for one byte more than the limit reveals a file that grew after the size check,
    // without reading all of it.
    QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return unexpected(
            QCoreApplication::translate("TextRules", "Couldn't read the file: %1").arg(file.errorString()));
    if (bytes.size() > kMaxFileBytes)
        return unexpected(QCoreApplication::translate("TextRules", "The file is larger than %1 MiB")
                              .arg(kMaxFileBytes / (1024 * 1024)));
    // NUL is valid UTF-8, so the decoder below would let it through.
    if (bytes.contains('\0'))
        return unexpected(QCoreApplication::translate("TextRules", "The file is not a text file"));
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return unexpected(QCoreApplication::translate("TextRules", "The file is not UTF-8 text"));
    return parse(text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text);
}

Expected<std::monostate, QString> writeFile(const QString& path, const QList<TextRule>& rules)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return unexpected(
            QCoreApplication::translate("TextRules", "Couldn't write the file: %1").arg(file.errorString()));
    // QSaveFile remembers a failed write and commit() then fails, so the one check below covers
    // both.
    file.write(format(rules).toUtf8());
    if (!file.commit())
        return unexpected(
            QCoreApplication::translate("TextRules", "Couldn't write the file: %1").arg(file.errorString()));
    return std::monostate{};
}

QList<TextRule> merged(const QList<TextRule>& existing, const QList<TextRule>& incoming)
{
    QList<TextRule> out = existing;
    QHash<QString, qsizetype> index;
    // Collapses whitespace as well as case: "Insert  My Address" and "insert my address" share a
    // key.
    const auto keyOf = [](const TextRule& rule) { return rule.from.simplified().toCaseFolded(); };
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QString key = keyOf(out.at(i));
        if (!index.contains(key)) // the first of duplicates is the one in force
            index.insert(key, i);
    }
    for (const TextRule& rule : incoming) {
        const QString key = keyOf(rule);
        const auto it = index.constFind(key);
        if (it != index.constEnd()) {
            // Only the target changes; the entry keeps its place and its own spelling of `from`.
            out[*it].to = rule.to;
        } else {
            // Indexed before the append, while out.size() is still the position the rule will
            // take. A later duplicate in `incoming` then overwrites it.
            index.insert(key, out.size());
            out.append(rule);
        }
    }
    return out;
}

} // namespace dictra::textrules
