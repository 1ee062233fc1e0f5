// SPDX-License-Identifier: MIT
#include "core/text/SegmentText.h"

namespace dictra {

namespace {

bool isJoinPunctuation(QChar c)
{
    return c == u'.' || c == u',' || c == u';' || c == u':' || c == u'!' || c == u'?' || c == u'\u2026' ||
           c == u'\u3002' || c == u'\uff0c';
}

} // namespace

QString joinSegmentTexts(const QStringList& parts)
{
    QString joined;
    for (const QString& raw : parts) {
        QString part = raw.trimmed();
        if (part.isEmpty())
            continue;
        if (joined.isEmpty()) {
            joined = part;
            continue;
        }
        if (isJoinPunctuation(part.front())) {
            if (isJoinPunctuation(joined.back())) {
                // The previous part already closed with its own mark: drop the repeated one.
                qsizetype skip = 0;
                while (skip < part.size() && isJoinPunctuation(part.at(skip)))
                    ++skip;
                part = part.mid(skip).trimmed();
                if (part.isEmpty())
                    continue;
            } else {
                // A mark that belongs to the end of the previous part.
                qsizetype marks = 0;
                while (marks < part.size() && isJoinPunctuation(part.at(marks)))
                    ++marks;
                joined += part.left(marks);
                part = part.mid(marks).trimmed();
                if (part.isEmpty())
                    continue;
            }
        }
        joined += u' ';
        joined += part;
    }
    return joined;
}

} // namespace dictra
