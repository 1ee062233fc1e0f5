// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

namespace dictra {

// A thin horizontal input meter: a bar for the loudness (RMS) and a tick for the peak, both on
// a logarithmic scale from -60 dBFS to full scale. It shows what it is given.
class LevelMeterWidget final : public QWidget {
    Q_OBJECT

public:
    explicit LevelMeterWidget(QWidget* parent = nullptr);

    // Levels as fractions of full scale.
    void setLevel(float rms, float peak);
    // The bar's filled fraction, 0 to 1 (for tests).
    qreal fill() const { return m_fill; }

    // A level as the fraction of the meter it fills.
    static qreal meterFraction(float level);

    QSize sizeHint() const override { return {160, 8}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_fill = 0;
    qreal m_peak = 0;
};

} // namespace dictra
