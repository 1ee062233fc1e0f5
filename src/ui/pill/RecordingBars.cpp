// SPDX-License-Identifier: MIT
#include "RecordingBars.h"

#include "ui/common/Design.h"
#include "ui/common/Palette.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <cmath>

namespace dictra {
namespace {

constexpr int kBarWidth = 3;
constexpr int kBarSpacing = 3;
// The middle bar takes the whole level, its neighbours less: a small hill, not a flat row.
constexpr std::array<qreal, RecordingBars::kCount> kShape = {0.55, 0.8, 1.0, 0.8, 0.55};
// How far a bar closes the gap to its target per second, going up and going down.
constexpr qreal kRiseRate = 30.0;
constexpr qreal kFallRate = 8.0;
// The quietest level the bars show: below it they rest.
constexpr qreal kFloorDb = -50.0;

} // namespace

RecordingBars::RecordingBars(QWidget* parent) : QWidget(parent), m_clock(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
    m_heights.fill(kRestHeight);
    // A frame clock: its value is unused, each tick reads the elapsed time.
    m_clock->setStartValue(0.0);
    m_clock->setEndValue(1.0);
    m_clock->setDuration(1000);
    m_clock->setLoopCount(-1);
    connect(m_clock, &QVariantAnimation::valueChanged, this, [this] { advance(); });
}

QSize RecordingBars::sizeHint() const
{
    return {30, static_cast<int>(kMaxPeak)};
}

qreal RecordingBars::meterLevel(float level)
{
    if (!(level > 0))
        return 0;
    return std::clamp((20 * std::log10(double(level)) - kFloorDb) / -kFloorDb, 0.0, 1.0);
}

qreal RecordingBars::targetHeight(int index, qreal level)
{
    return kRestHeight + (kMaxPeak - kRestHeight) * std::clamp(level, 0.0, 1.0) * kShape.at(std::size_t(index));
}

void RecordingBars::setLevel(float rms, float peak)
{
    // Speech peaks well above its RMS; the bars show a mix, so that words stand out of the hiss.
    m_level = std::max(meterLevel(rms), 0.8 * meterLevel(peak));
    m_sinceLevel.start();
}

void RecordingBars::start()
{
    m_wanted = true;
    if (isAnimating() || !isVisible())
        return;
    m_heights.fill(kRestHeight);
    m_level = 0;
    m_frame.start();
    m_clock->start();
}

void RecordingBars::stop()
{
    m_wanted = false;
    m_clock->stop();
    m_heights.fill(kRestHeight);
    m_level = 0;
    update();
}

bool RecordingBars::isAnimating() const
{
    return m_clock->state() == QAbstractAnimation::Running;
}

void RecordingBars::advance()
{
    const qreal seconds = std::min(0.1, static_cast<qreal>(m_frame.nsecsElapsed()) / 1e9);
    m_frame.start();
    const bool fresh = m_sinceLevel.isValid() && m_sinceLevel.elapsed() < kStaleMs;
    const qreal level = fresh ? m_level : 0;
    bool changed = false;
    for (std::size_t i = 0; i < kCount; ++i) {
        const qreal target = targetHeight(int(i), level);
        const qreal rate = target > m_heights[i] ? kRiseRate : kFallRate;
        const qreal next = m_heights[i] + (target - m_heights[i]) * std::min(1.0, rate * seconds);
        changed = changed || std::abs(next - m_heights[i]) > 0.01;
        m_heights[i] = next;
    }
    if (changed)
        update();
}

void RecordingBars::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor& green = Palette::instance().color(Token::systemGreen);
    const qreal total = kCount * kBarWidth + (kCount - 1) * kBarSpacing;
    qreal x = (width() - total) / 2;
    for (std::size_t i = 0; i < kCount; ++i) {
        const qreal h = m_heights[i];
        QPainterPath path;
        path.addRoundedRect(QRectF(x, (height() - h) / 2, kBarWidth, h), 1.5, 1.5);
        p.fillPath(path, green);
        x += kBarWidth + kBarSpacing;
    }
}

void RecordingBars::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_wanted && !isAnimating()) {
        m_wanted = false;
        start();
    }
}

void RecordingBars::hideEvent(QHideEvent* event)
{
    m_clock->stop();
    QWidget::hideEvent(event);
}

} // namespace dictra
