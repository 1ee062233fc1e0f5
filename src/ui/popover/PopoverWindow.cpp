// SPDX-License-Identifier: MIT
#include "PopoverWindow.h"

#include "PopoverView.h"
#include "ui/common/AppIcon.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace dictra {
namespace {
// Places the tray popup and opens or closes it. toggleAt() hides a visible popup; otherwise it
// picks the screen of the icon or the pointer, lets placement() work out the top left corner and
// shows the window there. hideEvent() starts the timer that toggleAt() reads before it opens, so
// the two share the moment of the last hide.
constexpr int kGap = 6;
// A click on the tray icon first closes the popup (outside click) and then toggles it: a toggle
// that follows a close this closely is that same click.
constexpr qint64 kReopenGuardMs = 250;
} // namespace

PopoverWindow::PopoverWindow(PopoverView* view, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), m_view(view)
{
    setObjectName(QStringLiteral("PopoverWindow"));
    setWindowTitle(QStringLiteral("Dictra"));
    setWindowIcon(appIcon());
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view->setParent(this);
    layout->addWidget(view);
    setFixedSize(view->sizeHint());
}

// Without a valid area the popup goes below the icon or pointer and nothing is clamped. QRect's
// right() and bottom() are the last pixels inside, hence the + 1: an area with x from 0 to 1919
// lets the popup start at 1919 + 1 - 300 = 1620 at most.
QPoint PopoverWindow::placement(const QRect& icon, const QPoint& pointer, const QRect& area)
{
    const int w = 300;
    const int h = 420;
    QPoint pos;
    if (icon.isValid() && !icon.isEmpty()) {
        const bool trayAtBottom = area.isValid() && icon.center().y() > area.center().y();
        pos = QPoint(icon.center().x() - w / 2, trayAtBottom ? icon.top() - kGap - h : icon.bottom() + 1 + kGap);
    } else {
        pos = QPoint(pointer.x() - w / 2, pointer.y() + kGap);
        if (area.isValid() && pos.y() + h > area.bottom())
            pos.setY(pointer.y() - kGap - h);
    }
    if (area.isValid()) {
        // The inner max keeps the upper bound from dropping below the lower one, which std::clamp
        // does not allow, when the area is smaller than the popup.
        pos.setX(std::clamp(pos.x(), area.left(), std::max(area.left(), area.right() + 1 - w)));
        pos.setY(std::clamp(pos.y(), area.top(), std::max(area.top(), area.bottom() + 1 - h)));
    }
    return pos;
}

void PopoverWindow::toggleAt(const QRect& trayIconGeometry)
{
    if (isVisible()) {
        hide();
        return;
    }
    // The timer is invalid until the first hide, so the first opening is not held back.
    if (m_sinceHide.isValid() && m_sinceHide.elapsed() < kReopenGuardMs)
        return;
    const QPoint pointer = QCursor::pos();
    const QPoint anchor = trayIconGeometry.isValid() ? trayIconGeometry.center() : pointer;
    QScreen* screen = QGuiApplication::screenAt(anchor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    move(placement(trayIconGeometry, pointer, area));
    show();
    raise();
    activateWindow();
}

void PopoverWindow::hideEvent(QHideEvent* event)
{
    m_sinceHide.start();
    QWidget::hideEvent(event);
}

} // namespace dictra
