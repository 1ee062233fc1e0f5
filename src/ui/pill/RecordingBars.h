// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <array>

class QVariantAnimation;

namespace dictra {

// Five green level bars of the recording pill, following the microphone's input level: each
// reading sets how tall the bars stand (the middle one tallest), from 6 px in silence to 20 px
// at full scale on a logarithmic scale, and the bars rise quickly and fall back gently towards
// it. Without a reading for a while they sink to rest. Runs only between start() and stop(),
// and only while shown.
class RecordingBars final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCount = 5;
    static constexpr qreal kRestHeight = 6;
    static constexpr qreal kMaxPeak = 20;
    // A reading older than this counts as silence.
    static constexpr qint64 kStaleMs = 300;

    explicit RecordingBars(QWidget* parent = nullptr);

    void start();
    void stop();
    bool isAnimating() const;
    // The latest input level, as fractions of full scale.
    void setLevel(float rms, float peak);
    // Current height of bar index (for tests and drawing).
    qreal barHeight(int index) const { return m_heights.at(static_cast<std::size_t>(index)); }
    // The height bar index heads for at this level (0 to 1 of the meter).
    static qreal targetHeight(int index, qreal level);
    // A level in fractions of full scale as the share of the meter it fills.
    static qreal meterLevel(float level);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void advance();

    QVariantAnimation* m_clock;
    bool m_wanted = false;
    QElapsedTimer m_frame;
    QElapsedTimer m_sinceLevel;
    qreal m_level = 0;
    std::array<qreal, kCount> m_heights{};
};

} // namespace dictra
