// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

namespace dictra::historysearch {

// The words a search looks for: runs of letters, digits and marks in what was typed. An entry
// matches when it holds each of them as a word or the start of one (case and accents aside).
inline QStringList wordsOf(const QString& typed)
{
    QStringList words;
    QString word;
    for (const QChar c : typed) {
        if (c.isLetterOrNumber() || c.isMark()) {
            word += c;
        } else if (!word.isEmpty()) {
            words << word;
            word.clear();
        }
    }
    if (!word.isEmpty())
        words << word;
    return words;
}

// A character as the search compares it: lower case, without accents (the base letter of its
// canonical decomposition); empty for a combining mark.
inline QString folded(QChar c)
{
    if (c.isMark())
        return {};
    const QString decomposed = c.decompositionTag() == QChar::Canonical ? c.decomposition() : QString(c);
    QString base;
    for (const QChar part : decomposed) {
        if (!part.isMark())
            base += part.toLower();
    }
    return base;
}

// Where the words start a word of text, as [start, end) ranges of text, accents and case aside.
inline QList<std::pair<qsizetype, qsizetype>> matchRanges(const QString& text, const QStringList& words)
{
    QString folding;
    QList<qsizetype> origin; // index in text of each character of folding
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QString part = folded(text.at(i));
        for (const QChar c : part) {
            folding += c;
            origin.append(i);
        }
    }
    QList<std::pair<qsizetype, qsizetype>> ranges;
    for (const QString& word : words) {
        QString needle;
        for (const QChar c : word)
            needle += folded(c);
        if (needle.isEmpty())
            continue;
        for (qsizetype at = folding.indexOf(needle); at >= 0; at = folding.indexOf(needle, at + 1)) {
            const qsizetype start = origin.at(at);
            if (start > 0 && (text.at(start - 1).isLetterOrNumber() || text.at(start - 1).isMark()))
                continue;
            qsizetype end = origin.at(at + needle.size() - 1) + 1;
            while (end < text.size() && text.at(end).isMark())
                ++end;
            ranges.append({start, end});
        }
    }
    return ranges;
}

} // namespace dictra::historysearch
