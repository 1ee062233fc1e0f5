// SPDX-License-Identifier: MIT
#pragma once

#include <QPointF>
#include <QRect>
#include <QWidget>

namespace dictra {

class PillView;

// The borderless, transparent window of the pill: 400 x 50, above ordinary windows, on every
// workspace, out of the taskbar and pager, never focused or activated (on X11 the window manager
// does not manage it at all, so a click on the pill leaves the keyboard focus, and with it the
// paste target, where it was). Only the pill's painted shape takes the pointer; the rest of the
// window lets clicks through to what lies beneath.
class PillWindow final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 50;
    static constexpr int kBottomMargin = 15;

    explicit PillWindow(QWidget* parent = nullptr);

    // Installs the pill as the window's content (the window takes ownership).
    void setHostedView(PillView* view);
    PillView* hostedView() const { return m_hostedView; }

    // Moves the window to the bottom centre of the screen under the pointer (or the primary
    // screen when no screen holds it), 15 px above the bottom of the screen's available area.
    void positionAtBottomCenter();
    void positionAtBottomCenter(const QPoint& pointer);

    // Top-left of the window for a screen of geometry frame and available area visible:
    // centred on the whole screen width, kBottomMargin above the available area's bottom.
    static QPointF bottomCenterPosition(const QRect& frame, const QRect& visible);
    // "(x, y, w, h)" with every number in its shortest form and at least one decimal.
    static QString formatRect(const QRectF& rect);

private:
    void updateShape();

    PillView* m_hostedView = nullptr;
};

} // namespace dictra
