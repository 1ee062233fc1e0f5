// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>

// What the hostile clipboard owners of the restore tests offer, made the same way by the owner
// programs and by the tests that check every byte of it came back.
namespace dictra::test::hostile {

inline QByteArray plainText()
{
    return QByteArray("the user's own clipboard \xe2\x9c\x93 with a password: hunter2");
}

inline QByteArray html()
{
    return QByteArray("<p>the user's <b>own</b> clipboard</p>");
}

// An image of the given size: a PNG signature, then bytes no text encoding would produce whole.
inline QByteArray png(qsizetype size)
{
    QByteArray data("\x89PNG\r\n\x1a\n", 8);
    data.reserve(size);
    for (qsizetype i = data.size(); i < size; ++i)
        data.append(char((i * 131 + i / 4096) % 251));
    return data.left(size);
}

// Types beyond the ones above, for owners that offer very many.
inline QByteArray extraType(int index)
{
    return QByteArray("application/x-dictra-extra-") + QByteArray::number(index);
}
inline QByteArray extraData(int index)
{
    return QByteArray("extra ") + QByteArray::number(index);
}

} // namespace dictra::test::hostile
