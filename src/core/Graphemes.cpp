// SPDX-License-Identifier: MIT
#include "Graphemes.h"

#include <QTextBoundaryFinder>

namespace dictra {

// Walks the text from one grapheme boundary to the next, so a letter followed by a combining
// accent counts once although it takes two UTF-16 units.
qsizetype graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString graphemePrefix(const QString& text, qsizetype n)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            return text;
        end = next;
    }
    // end is a UTF-16 offset, not a cluster count.
    return text.left(end);
}

} // namespace dictra
