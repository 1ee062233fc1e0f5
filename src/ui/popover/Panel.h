// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace dictra {

// A plain container that fills itself with a rounded rectangle (or a circle, for dots).
class Panel final : public QWidget {
public:
    Panel(const QColor& fill, qreal radius, QWidget* parent = nullptr) : QWidget(parent), m_fill(fill), m_radius(radius)
    {}
    void setFill(const QColor& fill)
    {
        m_fill = fill;
        update();
    }
    const QColor& fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const qreal r = std::min({m_radius, width() / 2.0, height() / 2.0});
        path.addRoundedRect(QRectF(rect()), r, r);
        p.fillPath(path, m_fill);
    }

private:
    QColor m_fill;
    qreal m_radius;
};

} // namespace dictra
