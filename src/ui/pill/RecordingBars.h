#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <array>
#include <random>

class QVariantAnimation;

namespace dictra {

// Five green level bars of the recording pill. An activity indicator, not a level meter: each bar
// swings from 6 px to a random height between 8 and 20 px and back (ease-in-out, 0.3 s each way),
// the bar with index i starting i x 0.1 s after the first. Runs only between start() and stop(), and only while shown.
class RecordingBars final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCount = 5;
    static constexpr qreal kRestHeight = 6;
    static constexpr qreal kMinPeak = 8;
    static constexpr qreal kMaxPeak = 20;

    explicit RecordingBars(QWidget* parent = nullptr);

    void start();
    void stop();
    bool isAnimating() const;
    // Current height of bar index (for tests and drawing).
    qreal barHeight(int index) const { return m_heights.at(static_cast<std::size_t>(index)); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void advance();

    QVariantAnimation* m_clock;
    bool m_wanted = false;
    QElapsedTimer m_elapsed;
    std::mt19937 m_random;
    std::array<qreal, kCount> m_heights{};
    std::array<qreal, kCount> m_peaks{};
    std::array<qint64, kCount> m_cycle{};
};

} // namespace dictra
