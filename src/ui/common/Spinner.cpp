// SPDX-License-Identifier: MIT
#include "Spinner.h"

#include <QPainter>
#include <QVariantAnimation>
#include <cmath>
#include <numbers>

namespace dictra {
namespace {
// Draws a ring of spokes whose bright head jumps from one spoke to the next. An endlessly looping
// animation runs from 0 to 1 once per turn, its value is rounded down to a whole spoke in m_phase,
// and paintEvent hands that phase to paintFrame. Showing the widget starts the animation and
// hiding it stops it.
constexpr int kSpokes = 12;
constexpr int kTurnMs = 1000;
} // namespace

Spinner::Spinner(QWidget* parent, int side) : QWidget(parent), m_animation(new QVariantAnimation(this)), m_side(side)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(side, side);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(kTurnMs);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // Step from spoke to spoke, like the desktop's own indicator.
        const qreal stepped = std::floor(v.toReal() * kSpokes) / kSpokes;
        // The animation ticks far more often than the head moves, so ticks within the same spoke
        // cause no repaint.
        if (stepped != m_phase) {
            m_phase = stepped;
            update();
        }
    });
}

void Spinner::setColour(const QColor& colour)
{
    m_colour = colour;
    update();
}

bool Spinner::isSpinning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

QSize Spinner::sizeHint() const
{
    return {m_side, m_side};
}

void Spinner::paintFrame(QPainter& painter, const QRectF& rect, const QColor& colour, qreal phase)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(rect.width(), rect.height());
    const QPointF centre = rect.center();
    const qreal outer = side / 2;
    const qreal inner = outer * 0.48;
    const qreal width = std::max<qreal>(1.4, side * 0.09);
    // The modulo brings phase 1 back to spoke 0.
    const int head = static_cast<int>(std::lround(phase * kSpokes)) % kSpokes;
    for (int i = 0; i < kSpokes; ++i) {
        // Age counts the steps since the head passed. At phase 0.25 the head is spoke 3 with full
        // opacity, spoke 2 has age 1 and about 93 %, and spoke 4 has age 11 and 25 %.
        const int age = (head - i + kSpokes) % kSpokes;
        QColor c = colour;
        c.setAlphaF(static_cast<float>(colour.alphaF() * (1.0 - 0.75 * age / (kSpokes - 1))));
        QPen pen(c, width, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        // The quarter turn back puts spoke 0 at the top; as y grows downward, the spokes run
        // clockwise.
        const qreal angle = 2 * std::numbers::pi * i / kSpokes - std::numbers::pi / 2;
        const QPointF dir(std::cos(angle), std::sin(angle));
        // Stopping half a pen width short keeps the round cap inside the circle.
        painter.drawLine(centre + dir * inner, centre + dir * (outer - width / 2));
    }
    painter.restore();
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintFrame(p, rect(), m_colour, m_phase);
}

void Spinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_animation->start();
}

void Spinner::hideEvent(QHideEvent* event)
{
    m_animation->stop();
    QWidget::hideEvent(event);
}

} // namespace dictra
