// SPDX-License-Identifier: MIT
#include "ElidedLabel.h"

#include <QPainter>
#include <QResizeEvent>
#include <QTextLayout>

namespace dictra {

// Draws text wrapped to a limited number of lines, with the cut-off rest reachable as a tooltip.
// Painting, height calculation and the elision test all go through layoutLines(), so they agree on
// where lines break. Nothing is cached: each call lays the text out again for the width it is
// given.
ElidedLabel::ElidedLabel(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ElidedLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setToolTip(QString());
    fitHeight();
    updateGeometry();
    update();
}

void ElidedLabel::setColour(const QColor& colour)
{
    m_colour = colour;
    update();
}

void ElidedLabel::setMaxLines(int lines)
{
    // At least 1, because layoutLines() stops when it reaches line number m_maxLines; with 0 that
    // test would never match and the text would run on without limit.
    m_maxLines = std::max(1, lines);
    QSizePolicy policy = sizePolicy();
    // Layouts consult this flag of the size policy before they ask for heightForWidth().
    policy.setHeightForWidth(m_maxLines != 1);
    setSizePolicy(policy);
    updateGeometry();
}

void ElidedLabel::setTextFont(const QFont& f)
{
    setFont(f);
    updateGeometry();
    update();
}

// Breaks the text at width, one string per line. elided, which may be null, is set to true only
// when the last permitted line had to be cut. A width of 0 or less gives no lines.
QStringList ElidedLabel::layoutLines(int width, bool* elided) const
{
    if (elided)
        *elided = false;
    QStringList lines;
    if (width <= 0)
        return lines;
    const QFontMetricsF fm(font());
    // Line breaks of the text end a line (QTextLayout breaks at U+2028, not at '\n').
    QString text = m_text;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() + 1 == m_maxLines) {
            // The last line takes the whole rest of the text, cut at its end.
            QString rest = text.mid(line.textStart());
            // The rest may span several paragraphs but is drawn as one line: with two lines
            // allowed, "one\ntwo\nthree" gives "one" and "two three".
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            const QString shown = fm.elidedText(rest, Qt::ElideRight, width);
            if (elided)
                *elided = shown != rest;
            lines << shown;
            break;
        }
        QString piece = text.mid(line.textStart(), line.textLength());
        piece.remove(QChar::LineSeparator);
        lines << piece.trimmed();
    }
    layout.endLayout();
    return lines;
}

QStringList ElidedLabel::visibleLines() const
{
    return layoutLines(width(), nullptr);
}

bool ElidedLabel::isElided() const
{
    bool elided = false;
    layoutLines(width(), &elided);
    return elided;
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics fm(font());
    // Only the first paragraph counts for the preferred width. Wrapping labels cap it at 240: a
    // 600-pixel paragraph asks for 240 and the height its wrapped lines need there.
    const int w = fm.horizontalAdvance(m_text.section(QLatin1Char('\n'), 0, 0));
    if (m_maxLines == 1)
        return {w, fm.height()};
    return {std::min(w, 240), heightForWidth(std::min(w, 240))};
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(QStringLiteral("\u2026")) * 2, fm.height()};
}

int ElidedLabel::heightForWidth(int width) const
{
    const QFontMetrics fm(font());
    // Empty text or a zero width still reserves one line.
    const int n = std::max<qsizetype>(1, layoutLines(width, nullptr).size());
    // No leading follows the last line: with height 16 and leading 2, three lines take 3 * 18 - 2
    // = 52.
    return n * fm.lineSpacing() - fm.leading();
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(m_colour);
    p.setFont(font());
    const QFontMetrics fm(font());
    const QStringList lines = visibleLines();
    const int total = static_cast<int>(lines.size()) * fm.lineSpacing() - fm.leading();
    // A single line is centred vertically; wrapped text starts at the top.
    int y = m_maxLines == 1 ? (height() - total) / 2 : 0;
    for (const QString& line : lines) {
        p.drawText(QRect(0, y, width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += fm.lineSpacing();
    }
}

void ElidedLabel::fitHeight()
{
    // Layouts rarely honour height-for-width inside nested boxes: ask for the wrapped height.
    if (m_maxLines > 1 && width() > 0)
        setMinimumHeight(heightForWidth(width()));
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // fitHeight() can itself cause another resize through the new minimum height; checking for a
    // changed width keeps that from repeating.
    if (event->size().width() != event->oldSize().width())
        fitHeight();
    // An empty text is never elided; it is not laid out (which would load a font for nothing).
    setToolTip(!m_text.isEmpty() && isElided() ? m_text : QString());
}

} // namespace dictra
