// SPDX-License-Identifier: MIT
#include "LevelMeterWidget.h"

#include "Design.h"
#include "Palette.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace dictra {

// Draws the level meter: setLevel turns RMS and peak into fractions of the width through
// meterFraction and asks for a repaint only on a visible change, and paintEvent draws track, bar
// and tick from the stored fractions.
LevelMeterWidget::LevelMeterWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("levelMeter"));
    setFixedHeight(8);
    setMinimumWidth(60);
    setAccessibleName(tr("Input level"));
}

qreal LevelMeterWidget::meterFraction(float level)
{
    // Written as a negated test so that NaN ends here too, along with zero and negative levels
    // that have no logarithm.
    if (!(level > 0))
        return 0;
    const double db = 20 * std::log10(double(level));
    // A level of 0.1 is -20 dB, so (-20 + 60) / 60 fills two thirds.
    return std::clamp((db + 60) / 60, 0.0, 1.0);
}

void LevelMeterWidget::setLevel(float rms, float peak)
{
    const qreal fill = meterFraction(rms);
    const qreal tick = meterFraction(peak);
    // Below a pixel's worth of change nothing is drawn again.
    if (std::abs(fill - m_fill) * width() < 1 && std::abs(tick - m_peak) * width() < 1)
        return;
    m_fill = fill;
    m_peak = tick;
    update();
}

void LevelMeterWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath track;
    track.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(track, withOpacity(Palette::instance().color(Token::meterTrack), 0.11));
    if (m_fill > 0) {
        QPainterPath bar;
        const QRectF filled(r.left(), r.top(), r.width() * m_fill, r.height());
        bar.addRoundedRect(filled, r.height() / 2, r.height() / 2);
        // The bar turns orange above 0.9, which is -6 dBFS or about half of full scale.
        p.fillPath(bar, m_fill > 0.9 ? Design::SystemColors::orange() : Design::SystemColors::green());
    }
    if (m_peak > 0) {
        const qreal x = r.left() + r.width() * m_peak;
        // At full scale the tick is pulled back to keep its two pixels inside the meter.
        p.fillRect(QRectF(std::min(x, r.right() - 2), r.top(), 2, r.height()),
                   withOpacity(Palette::instance().color(Token::meterTrack), 0.35));
    }
}

} // namespace dictra
