// SPDX-License-Identifier: MIT
#include "ui/dashboard/ElidedLabel.h"

#include <QPainter>

namespace dictra::dashboard {

// Paints one line of text by hand and cuts it anew for the current width at every paint, so the
// full text stays intact when the widget is resized.
ElidedLabel::ElidedLabel(QString text, const QFont& font, QColor colour, QWidget* parent)
    : QWidget(parent), m_text(std::move(text)), m_colour(std::move(colour))
{
    // One line: line breaks of the text show as blanks.
    m_text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    setFont(font);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Only texts over 80 characters get a tooltip, of at most 400 characters.
    setToolTip(m_text.size() > 80 ? m_text.left(400) : QString());
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The cap of 400 pixels keeps long texts from widening the layout.
    return {std::min(metrics.horizontalAdvance(m_text), 400), metrics.height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {20, QFontMetrics(font()).height()};
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_colour);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(m_text, Qt::ElideRight, width()));
}

} // namespace dictra::dashboard
