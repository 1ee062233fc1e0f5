// SPDX-License-Identifier: MIT
#include "ui/settings/TextLabel.h"

namespace dictra {

// Shows text literally, markup included, and sets its colour through the palette.
TextLabel::TextLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setFont(font);
    setColour(colour);
}

void TextLabel::setColour(const QColor& colour)
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, colour);
    pal.setColor(QPalette::Text, colour);
    setPalette(pal);
}

void TextLabel::setTracking(qreal pixels)
{
    // Works on a copy of the current font, so family, size and weight are kept.
    QFont f = font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, pixels);
    setFont(f);
}

} // namespace dictra
