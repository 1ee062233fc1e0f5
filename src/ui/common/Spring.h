// SPDX-License-Identifier: MIT
#pragma once

#include <QVariantAnimation>

namespace dictra {

// A damped spring from 0 to 1, with the parameters the views speak in: the response (the period
// of the undamped oscillation, in seconds) and the damping fraction (1 = critically damped).
struct Spring {
    double response = 0.3;
    double dampingFraction = 0.7;

    // Position at t seconds after release (0 at t = 0, tends to 1).
    double value(double seconds) const;
    // Time after which the spring stays within 0.1 % of its target.
    double settlingTime() const;
};

// The views' spring (response 0.3 s, damping fraction 0.7) as an easing function of the
// animation's progress (0..1 over Spring::settlingTime()); returns exactly 1 at the end.
qreal uiSpringEasing(qreal progress);

// A QVariantAnimation that moves with the UI spring. retarget() starts from the value shown now,
// so an animation interrupted halfway continues smoothly toward the new end.
class SpringAnimation final : public QVariantAnimation {
    Q_OBJECT

public:
    explicit SpringAnimation(QObject* parent = nullptr);

    // Animates from the current value (or from `from` when nothing was shown yet) to `to`.
    // With animations switched off (setEnabled(false)) the end value is applied at once.
    void retarget(const QVariant& to);
    void jumpTo(const QVariant& value);
    const QVariant& target() const { return m_target; }

    static void setAnimationsEnabled(bool enabled);
    static bool animationsEnabled();

private:
    QVariant m_target;
};

} // namespace dictra
