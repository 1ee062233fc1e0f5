// SPDX-License-Identifier: MIT
#pragma once

#include "Palette.h"

#include <QColor>
#include <QWidget>

namespace dictra {

// Text that wraps over at most maxLines lines and cuts the last one with an ellipsis. maxLines 1
// gives a single truncated line.
class ElidedLabel final : public QWidget, public Recolourable {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    void setColour(const QColor& colour);
    void recolour(const ColourMap& map) override { m_colour = map(m_colour); }
    void setMaxLines(int lines);
    int maxLines() const { return m_maxLines; }
    void setTextFont(const QFont& font);

    // The lines as drawn at the current width (the last one possibly ending in an ellipsis).
    QStringList visibleLines() const;
    bool isElided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_maxLines != 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QStringList layoutLines(int width, bool* elided) const;
    void fitHeight();

    QString m_text;
    QColor m_colour = Qt::black;
    int m_maxLines = 1;
};

} // namespace dictra
