// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QRegularExpression>

namespace dictra::test {

// The parts of a multipart form body, in order: name and value (for the file part, its bytes).
inline QList<QPair<QByteArray, QByteArray>> formParts(const QByteArray& body)
{
    static const QRegularExpression header(
        QStringLiteral("Content-Disposition: form-data; name=\"([^\"]+)\"(?:; "
                       "filename=\"[^\"]*\")?\\r\\n(?:Content-Type: [^\\r]*\\r\\n)?\\r\\n"));
    QList<QPair<QByteArray, QByteArray>> parts;
    const QString text = QString::fromLatin1(body);
    qsizetype at = 0;
    for (QRegularExpressionMatch match = header.match(text, at); match.hasMatch(); match = header.match(text, at)) {
        const qsizetype start = match.capturedEnd();
        const qsizetype end = body.indexOf("\r\n--", start);
        parts.append({match.captured(1).toLatin1(), body.mid(start, end < 0 ? -1 : end - start)});
        at = end < 0 ? text.size() : end;
    }
    return parts;
}

} // namespace dictra::test
