// SPDX-License-Identifier: MIT
#pragma once

#include "ui/settings/RoundedBox.h"

#include <QList>

namespace dictra {

class TextLabel;

// A row of equally wide segments on a grey track; the chosen one is a raised white chip.
class SegmentedPicker final : public RoundedBox {
    Q_OBJECT

public:
    explicit SegmentedPicker(const QStringList& titles, QWidget* parent = nullptr);

    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    // Shows another title on one segment (the custom hotkey's chord).
    void setTitle(int index, const QString& title);
    int count() const { return int(m_segments.size()); }

signals:
    // The user picked a segment.
    void activated(int index);

private:
    QList<ClickableBox*> m_segments;
    QList<TextLabel*> m_titles;
    int m_current = -1;
};

} // namespace dictra
