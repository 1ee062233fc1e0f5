// SPDX-License-Identifier: MIT
#include "ui/settings/SegmentedPicker.h"

#include "ui/common/DashboardPalette.h"
#include "ui/settings/TextLabel.h"

#include <QBoxLayout>
#include <QGraphicsDropShadowEffect>

namespace dictra {

namespace P = dashboard;

SegmentedPicker::SegmentedPicker(const QStringList& titles, QWidget* parent)
    : RoundedBox({P::chipFill(), Qt::transparent, 8}, parent)
{
    // Padding of 3 on both axes leaves a rim of the track visible around the segments, which sit 2
    // apart.
    auto* layout = horizontal(3, 3, 2);
    for (int i = 0; i < titles.size(); ++i) {
        auto* segment = new ClickableBox({Qt::transparent, Qt::transparent, 6});
        segment->setObjectName(QStringLiteral("segment_%1").arg(i));
        segment->setAccessibleRole(QAccessible::RadioButton);
        auto* title = new TextLabel(titles[i], Design::font(12, QFont::Medium), P::textSecondary());
        title->setAlignment(Qt::AlignCenter);
        segment->horizontal(10, 6, 0)->addWidget(title);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The index is set before activated is emitted, so a receiver that reads currentIndex()
        // sees the new choice. A click on the segment already chosen still emits activated.
        connect(segment, &ClickableBox::clicked, this, [this, i] {
            setCurrentIndex(i);
            emit activated(i);
        });
        layout->addWidget(segment, 1);
        m_segments.append(segment);
        m_titles.append(title);
    }
}

// An index outside the segments is ignored.
void SegmentedPicker::setTitle(int index, const QString& title)
{
    if (index >= 0 && index < m_titles.size())
        m_titles[index]->setText(title);
}

// Changes the selection without emitting activated, so callers can mirror a model here without a
// loop. m_current starts at -1, so even a first call with 0 styles all segments. An index that
// matches no segment leaves none selected.
void SegmentedPicker::setCurrentIndex(int index)
{
    if (index == m_current)
        return;
    m_current = index;
    for (int i = 0; i < m_segments.size(); ++i) {
        const bool selected = i == index;
        ClickableBox* segment = m_segments[i];
        segment->setChecked(selected);
        segment->setLook({selected ? P::white() : QColor(Qt::transparent),
                          selected ? withOpacity(P::textPrimary(), 0.08) : QColor(Qt::transparent), 6});
        segment->setHoverFill(selected ? P::white() : withOpacity(P::white(), 0.6));
        m_titles[i]->setColour(selected ? P::textPrimary() : P::textSecondary());
        if (selected) {
            // The segment takes ownership of the effect and deletes the one it had, so a new
            // shadow per selection does not accumulate; setting nullptr removes it.
            auto* shadow = new QGraphicsDropShadowEffect(segment);
            shadow->setBlurRadius(4);
            shadow->setOffset(0, 1);
            shadow->setColor(withOpacity(P::black(), 0.08));
            segment->setGraphicsEffect(shadow);
        } else {
            segment->setGraphicsEffect(nullptr);
        }
    }
}

} // namespace dictra
