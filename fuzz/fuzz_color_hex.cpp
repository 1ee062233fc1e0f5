// SPDX-License-Identifier: MIT
// Colour texts: never a failure, always a valid RGB colour; plain "#" + 3, 6 or 8 hex digits
// read as QColor itself reads them (#RGB, #RRGGBB, #AARRGGBB).
#include "FuzzSupport.h"
#include "ui/common/Design.h"

#include <QColor>
#include <cctype>

using namespace dictra;

namespace {

bool isPlainHex(const QByteArray& bytes, qsizetype start)
{
    for (qsizetype i = start; i < bytes.size(); ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(bytes[i])))
            return false;
    }
    return true;
}

QString describe(const QColor& c)
{
    return QStringLiteral("argb %1 %2 %3 %4").arg(c.alpha()).arg(c.red()).arg(c.green()).arg(c.blue());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const QString text = QString::fromUtf8(bytes);
    const QColor colour = colorFromHex(text);
    fuzz::check(colour.isValid() && colour.spec() == QColor::Rgb, "a colour text gives a valid RGB colour", text);

    // The reference: the same digits behind a single "#", read by QColor.
    const qsizetype start = bytes.startsWith('#') ? 1 : 0;
    const qsizetype digits = bytes.size() - start;
    if ((digits == 3 || digits == 6 || digits == 8) && isPlainHex(bytes, start)) {
        const QColor expected(QLatin1Char('#') + QString::fromLatin1(bytes.mid(start)));
        fuzz::check(expected.isValid(), "the reference reads plain hex digits", text);
        fuzz::check(colour.rgba() == expected.rgba(), "plain hex digits read as QColor reads them",
                    text + QStringLiteral(": ") + describe(colour) + QStringLiteral(" instead of ") +
                        describe(expected));
    }
    return 0;
}
