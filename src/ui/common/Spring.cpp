// SPDX-License-Identifier: MIT
#include "Spring.h"

#include "Design.h"

#include <cmath>
#include <numbers>

namespace dictra {
namespace {

// Computes the position of a damped spring and drives Qt animations with it. The UI spring's
// settling time gives the duration, and uiSpringEasing maps progress onto that time.
// SpringAnimation remembers its target, so a new one can take over from the value on show.
bool g_animationsEnabled = true;

constexpr Spring kUiSpring{0.3, 0.7};

} // namespace

double Spring::value(double seconds) const
{
    if (seconds <= 0)
        return 0;
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = dampingFraction;
    if (zeta < 1) {
        const double omegaD = omega * std::sqrt(1 - zeta * zeta);
        const double envelope = std::exp(-zeta * omega * seconds);
        // With the UI spring this overshoots to about 1.046 near 0.21 s before it settles.
        return 1 - envelope * (std::cos(omegaD * seconds) + zeta * omega / omegaD * std::sin(omegaD * seconds));
    }
    // Critically damped (over-damped springs are treated alike).
    return 1 - std::exp(-omega * seconds) * (1 + omega * seconds);
}

double Spring::settlingTime() const
{
    const double omega = 2 * std::numbers::pi / response;
    const double decay = omega * std::min(dampingFraction, 1.0);
    // The time in which the exponential factor falls to 1/1000; for the UI spring 6.908 / 14.66,
    // about 0.471 s.
    return std::log(1000.0) / decay;
}

qreal uiSpringEasing(qreal progress)
{
    if (progress >= 1)
        return 1;
    return kUiSpring.value(progress * kUiSpring.settlingTime());
}

namespace Design::Animation {

AnimationSpec spring()
{
    QEasingCurve curve;
    curve.setCustomType(&uiSpringEasing);
    return {static_cast<int>(std::lround(kUiSpring.settlingTime() * 1000)), curve};
}

} // namespace Design::Animation

SpringAnimation::SpringAnimation(QObject* parent) : QVariantAnimation(parent)
{
    const auto spec = Design::Animation::spring();
    setDuration(spec.durationMs);
    setEasingCurve(spec.curve);
}

void SpringAnimation::retarget(const QVariant& to)
{
    if (m_target.isValid() && to == m_target)
        return;
    // Read before m_target is overwritten. On the first call both are invalid, so the target is
    // applied at once.
    const QVariant from = currentValue().isValid() ? currentValue() : m_target;
    m_target = to;
    stop();
    if (!from.isValid() || !g_animationsEnabled) {
        jumpTo(to);
        return;
    }
    setStartValue(from);
    setEndValue(to);
    start();
}

void SpringAnimation::jumpTo(const QVariant& value)
{
    stop();
    m_target = value;
    setStartValue(value);
    setEndValue(value);
    setCurrentTime(duration());
    // Qt signals only a changed value, so listeners are told explicitly.
    emit valueChanged(value);
}

void SpringAnimation::setAnimationsEnabled(bool enabled)
{
    g_animationsEnabled = enabled;
}

bool SpringAnimation::animationsEnabled()
{
    return g_animationsEnabled;
}

} // namespace dictra
