// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>

namespace dictra {

// A QLabel with a font and a text colour, transparent, plain text.
class TextLabel final : public QLabel {
    Q_OBJECT

public:
    TextLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr);

    void setColour(const QColor& colour);
    // Letter spacing in pixels (the captions' tracking).
    void setTracking(qreal pixels);
};

} // namespace dictra
