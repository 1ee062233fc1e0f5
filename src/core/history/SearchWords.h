// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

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

} // namespace dictra::historysearch
