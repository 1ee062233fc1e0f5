// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QWidget>

namespace dictra {

class PopoverView;

// The frameless 300 x 420 popup that shows the tray's PopoverView. A click outside closes it.
class PopoverWindow final : public QWidget {
    Q_OBJECT

public:
    explicit PopoverWindow(PopoverView* view, QWidget* parent = nullptr);

    PopoverView* view() const { return m_view; }

    // Opens under the tray icon (above it when the tray sits at the bottom of the screen), or at
    // the pointer when trayIconGeometry is empty; kept inside the screen. Closes when open.
    void toggleAt(const QRect& trayIconGeometry);
    // Where the popover goes for an icon geometry and the pointer, inside screenArea.
    static QPoint placement(const QRect& trayIconGeometry, const QPoint& pointer, const QRect& screenArea);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    PopoverView* m_view;
    QElapsedTimer m_sinceHide;
};

} // namespace dictra
