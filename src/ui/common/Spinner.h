// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace dictra {

// An indeterminate circular progress indicator (twelve fading spokes). It turns only while it is
// shown; hidden, it holds no running animation.
class Spinner final : public QWidget {
    Q_OBJECT

public:
    explicit Spinner(QWidget* parent = nullptr, int side = 16);

    void setColour(const QColor& colour);
    bool isSpinning() const;
    QSize sizeHint() const override;

    // Draws one frame at phase (0..1) into rect; used by owners that paint a spinner themselves.
    static void paintFrame(QPainter& painter, const QRectF& rect, const QColor& colour, qreal phase);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation* m_animation;
    QColor m_colour = Qt::white;
    int m_side;
    qreal m_phase = 0;
};

} // namespace dictra
