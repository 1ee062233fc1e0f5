// SPDX-License-Identifier: MIT
#pragma once

#include "ui/common/Palette.h"

#include <QColor>
#include <QWidget>

namespace dictra {

// One symbol of the icon table, drawn centred at a point size in a colour.
class IconLabel final : public QWidget, public Recolourable {
    Q_OBJECT

public:
    // frameWidth 0: a square as large as the symbol.
    IconLabel(QString symbol, QColor colour, qreal pointSize, int frameWidth = 0, QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }
    const QColor& colour() const { return m_colour; }
    void setSymbol(const QString& symbol, const QColor& colour);
    void recolour(const ColourMap& map) override { m_colour = map(m_colour); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QColor m_colour;
    qreal m_pointSize;
    int m_frameWidth;
};

} // namespace dictra
