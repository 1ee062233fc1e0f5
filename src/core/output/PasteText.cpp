// SPDX-License-Identifier: MIT
#include "core/output/PasteText.h"

namespace dictra::pastetext {

// Walks the text one UTF-16 unit at a time and copies what may stay. The CR of a CR LF is skipped
// because the LF follows in the next round, so "a\r\nb" and "a\rb" both give "a\nb".
QString withoutControlCharacters(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\r') {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                continue;
            result.append(QLatin1Char('\n'));
            continue;
        }
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
        if (control && c != u'\n' && c != u'\t')
            continue;
        result.append(QChar(c));
    }
    return result;
}

} // namespace dictra::pastetext
