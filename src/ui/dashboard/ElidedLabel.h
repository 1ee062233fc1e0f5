// SPDX-License-Identifier: MIT
#pragma once

#include "ui/common/Palette.h"

#include <QColor>
#include <QWidget>

namespace dictra::dashboard {

// One line of text, cut with an ellipsis where the width runs out. (Not the wrapping
// dictra::ElidedLabel of ui/common: a namespace of its own keeps the two classes apart.)
class ElidedLabel final : public QWidget, public Recolourable {
public:
    ElidedLabel(QString text, const QFont& font, QColor colour, QWidget* parent = nullptr);
    void recolour(const ColourMap& map) override { m_colour = map(m_colour); }

    const QString& text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_colour;
};

} // namespace dictra::dashboard
