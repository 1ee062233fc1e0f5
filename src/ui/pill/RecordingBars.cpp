#include "RecordingBars.h"

#include "ui/common/Design.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace dictra {
namespace {

constexpr qreal kSwingSeconds = 0.3;
constexpr qreal kStaggerSeconds = 0.1;
constexpr int kBarWidth = 3;
constexpr int kBarSpacing = 3;

qreal easeInOut(qreal t)
{
    static const QEasingCurve curve = Design::Animation::stateTransition().curve;
    return curve.valueForProgress(t);
}

} // namespace

RecordingBars::RecordingBars(QWidget* parent)
    : QWidget(parent), m_clock(new QVariantAnimation(this)), m_random(std::random_device{}())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
    m_heights.fill(kRestHeight);
    m_cycle.fill(-1);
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

void RecordingBars::start()
{
    m_wanted = true;
    if (isAnimating() || !isVisible())
        return;
    m_heights.fill(kRestHeight);
    m_cycle.fill(-1);
    m_elapsed.start();
    m_clock->start();
}

void RecordingBars::stop()
{
    m_wanted = false;
    m_clock->stop();
    m_heights.fill(kRestHeight);
    update();
}

bool RecordingBars::isAnimating() const
{
    return m_clock->state() == QAbstractAnimation::Running;
}

void RecordingBars::advance()
{
    const qreal seconds = static_cast<qreal>(m_elapsed.nsecsElapsed()) / 1e9;
    std::uniform_real_distribution<qreal> peak(kMinPeak, kMaxPeak);
    for (std::size_t i = 0; i < kCount; ++i) {
        const qreal t = seconds - static_cast<qreal>(i) * kStaggerSeconds;
        if (t < 0) {
            m_heights[i] = kRestHeight;
            continue;
        }
        const auto swing = static_cast<qint64>(t / kSwingSeconds);
        const qint64 round = swing / 2;
        // Each way up draws a new peak, so the bars never settle into a visible pattern.
        if (round != m_cycle[i]) {
            m_cycle[i] = round;
            m_peaks[i] = peak(m_random);
        }
        const qreal progress = easeInOut(t / kSwingSeconds - static_cast<qreal>(swing));
        const qreal up = swing % 2 == 0 ? progress : 1 - progress;
        m_heights[i] = kRestHeight + (m_peaks[i] - kRestHeight) * up;
    }
    update();
}

void RecordingBars::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    static const QColor green = colorFromHex(QStringLiteral("34C759"));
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

} // namespace dictra

namespace dictra {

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
