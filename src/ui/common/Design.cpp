// SPDX-License-Identifier: MIT
#include "Design.h"

#include "Palette.h"
#include "core/Graphemes.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <limits>

namespace dictra {
namespace {

// Letters, marks and digits in the Unicode sense stay; everything else is trimmed.
bool isAlphanumeric(char32_t ucs4)
{
    return QChar::isLetterOrNumber(ucs4) || QChar::isMark(ucs4);
}

// Works on code points, not UTF-16 units, so that a surrogate pair is tested as one character.
// "#8B5CF6 " becomes "8B5CF6"; a text with nothing to keep makes both ends meet and gives an empty
// string.
QString trimNonAlphanumeric(const QString& text)
{
    const QList<uint> points = text.toUcs4();
    qsizetype first = 0;
    qsizetype last = points.size();
    while (first < last && !isAlphanumeric(points[first]))
        ++first;
    while (last > first && !isAlphanumeric(points[last - 1]))
        --last;
    const QList<uint> kept = points.mid(first, last - first);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size());
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// An optional 0x/0X prefix, then hexadecimal digits up to the first other character; 0 when
// no digit can be read. Saturates like a scanner on overflow.
quint64 scanHex(const QString& text)
{
    qsizetype i = 0;
    // The prefix is skipped only when a hex digit follows it. "0xFF" is read from index 2, while a
    // bare "0x" is read from the start: its 0 counts as a digit and the x ends the scan.
    if (text.size() >= 3 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X') && hexDigit(text[2]) >= 0)
        i = 2;
    quint64 value = 0;
    for (; i < text.size(); ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0)
            break;
        // Tested before the shift: a value above this limit has one of its top four bits set, and
        // shifting would lose it.
        if (value > (std::numeric_limits<quint64>::max() >> 4))
            return std::numeric_limits<quint64>::max();
        value = (value << 4) | static_cast<quint64>(digit);
    }
    return value;
}

} // namespace

QColor colorFromHex(const QString& text)
{
    const QString trimmed = trimNonAlphanumeric(text);
    const quint64 v = scanHex(trimmed);
    quint64 a = 255;
    quint64 r = 0;
    quint64 g = 0;
    quint64 b = 0;
    // The count is taken from the trimmed text, prefix included, so "0xFFF" has five characters
    // and falls to the default, opaque black.
    switch (graphemeCount(trimmed)) {
    case 3:
        // Multiplying by 17 doubles a hex digit (0xF becomes 0xFF). "F80" gives r = 15 * 17 = 255,
        // g = 8 * 17 = 136 and b = 0.
        r = (v >> 8) * 17;
        g = ((v >> 4) & 15) * 17;
        b = (v & 15) * 17;
        break;
    case 6:
        r = v >> 16;
        g = (v >> 8) & 255;
        b = v & 255;
        break;
    case 8:
        // "80FF0000" gives a = 128, r = 255, g = 0 and b = 0: red at about half opacity.
        a = v >> 24;
        r = (v >> 16) & 255;
        g = (v >> 8) & 255;
        b = v & 255;
        break;
    default:
        break;
    }
    // A short text can hold more than three digits only through marks that count as one
    // character; keep every component inside 0..255 all the same.
    const auto clamp = [](quint64 c) { return static_cast<int>(std::min<quint64>(c, 255)); };
    return QColor(clamp(r), clamp(g), clamp(b), clamp(a));
}

QColor withOpacity(const QColor& colour, qreal factor)
{
    QColor c = colour;
    // The factor scales the opacity the colour already has: 0.5 with a factor of 0.1 gives 0.05,
    // not 0.1.
    c.setAlphaF(static_cast<float>(colour.alphaF() * factor));
    return c;
}

namespace Design {

namespace Colors {
// The tokens of the scheme in use (Palette.h).
const QColor& background()
{
    // Looked up anew on each call, so a copy of the colour that a caller keeps does not follow a
    // change of scheme.
    return Palette::instance().color(Token::background);
}
const QColor& surface()
{
    return Palette::instance().color(Token::surface);
}
const QColor& textPrimary()
{
    return Palette::instance().color(Token::textPrimary);
}
const QColor& textSecondary()
{
    return Palette::instance().color(Token::textSecondary);
}
const QColor& textTertiary()
{
    return Palette::instance().color(Token::textTertiary);
}
const QColor& accent()
{
    return Palette::instance().color(Token::accent);
}
const QColor& success()
{
    return Palette::instance().color(Token::success);
}
const QColor& error()
{
    return Palette::instance().color(Token::error);
}
} // namespace Colors

namespace SystemColors {
const QColor& white()
{
    return Palette::instance().color(Token::white);
}
const QColor& black()
{
    return Palette::instance().color(Token::black);
}
const QColor& clear()
{
    // Does not come from the palette. It is static because the function returns a reference, which
    // must outlive the call.
    static const QColor c(0, 0, 0, 0);
    return c;
}
const QColor& green()
{
    return Palette::instance().color(Token::systemGreen);
}
const QColor& orange()
{
    return Palette::instance().color(Token::orange);
}
const QColor& red()
{
    return Palette::instance().color(Token::red);
}
} // namespace SystemColors

namespace Animation {
AnimationSpec stateTransition()
{
    // The standard ease-in-out: cubic Bézier (0.42, 0) (0.58, 1).
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The last point is the end of the segment; an easing spline has to finish at (1, 1) to be a
    // valid curve.
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return {200, curve};
}
} // namespace Animation

QFont font(qreal pixelSize, QFont::Weight weight, FontDesign design)
{
    // Only the monospaced design has a font of its own; rounded takes the application font, just
    // as normal does.
    QFont f = design == FontDesign::monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                                               : QGuiApplication::font();
    if (design == FontDesign::monospaced)
        f.setStyleHint(QFont::Monospace);
    // QFont needs a pixel size above zero, hence the lower bound: 0.3 rounds to 0 and becomes 1,
    // while 12.5 becomes 13.
    f.setPixelSize(std::max(1, qRound(pixelSize)));
    f.setWeight(weight);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

} // namespace Design
} // namespace dictra
