// SPDX-License-Identifier: MIT
#include "ui/settings/IconLabel.h"

#include "ui/common/Icons.h"

#include <QPainter>
#include <cmath>

namespace dictra {

// Draws one icon in a widget of fixed size. The point size and the frame width set that size once,
// while setSymbol swaps what paintEvent draws.
IconLabel::IconLabel(QString symbol, QColor colour, qreal pointSize, int frameWidth, QWidget* parent)
    : QWidget(parent), m_symbol(std::move(symbol)), m_colour(std::move(colour)), m_pointSize(pointSize),
      m_frameWidth(frameWidth)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconLabel::setSymbol(const QString& symbol, const QColor& colour)
{
    // The size hint does not depend on the symbol, so a change needs a repaint but no new layout.
    if (symbol == m_symbol && colour == m_colour)
        return;
    m_symbol = symbol;
    m_colour = colour;
    update();
}

QSize IconLabel::sizeHint() const
{
    // At 13 points the side is ceil(15.6) = 16; a frame width of 20 then gives 20 x 16.
    const int side = int(std::ceil(m_pointSize * 1.2));
    return {std::max(side, m_frameWidth), side};
}

void IconLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Icons::paint(painter, QRectF(rect()), m_symbol, m_colour, m_pointSize);
}

} // namespace dictra
