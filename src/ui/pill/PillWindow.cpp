// SPDX-License-Identifier: MIT
#include "PillWindow.h"

#include "PillView.h"
#include "core/DebugLog.h"
#include "core/LogCategories.h"
#include "ui/common/AppIcon.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

namespace dictra {
namespace {

// Hosts the pill view in a fixed-size window, cuts the window's mask to what the view paints, and
// works out where the window stands. setHostedView() does the wiring: a shape change in the view
// runs updateShape(), an expansion raises the window. Positioning is a separate path that the
// caller starts: positionAtBottomCenter() picks a screen, logs its geometry, leaves the arithmetic
// to bottomCenterPosition() and cuts the result to whole pixels.
QString formatNumber(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // Only plain whole numbers get a decimal: 400 becomes "400.0", while 12.5 and 1e+20 stay as
    // they are. The test for 'n' keeps "inf" and "nan" from gaining one.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

PillWindow::PillWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                          Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint)
{
    setObjectName(QStringLiteral("PillWindow"));
    setWindowTitle(tr("Dictra Pill"));
    setWindowIcon(appIcon());
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_X11NetWmWindowTypeNotification);
    setFocusPolicy(Qt::NoFocus);
    // The window keeps its full size whatever the pill shows; only the mask follows the pill.
    setFixedSize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void PillWindow::setHostedView(PillView* view)
{
    // Deletion waits for the event loop, so the old view may still be running one of its own
    // handlers when it is replaced.
    if (m_hostedView)
        m_hostedView->deleteLater();
    m_hostedView = view;
    if (!view)
        return;
    layout()->addWidget(view);
    connect(view, &PillView::shapeChanged, this, &PillWindow::updateShape);
    // Back on top whenever the pill has something to show.
    connect(view, &PillView::expanded, this, [this] {
        if (isVisible())
            raise();
    });
    // shapeChanged reports later changes only, so the first mask is set by hand.
    updateShape();
}

// The painted region is in the view's coordinates and the mask in the window's; adding the view's
// position converts one to the other.
void PillWindow::updateShape()
{
    if (m_hostedView)
        setMask(m_hostedView->paintedRegion().translated(m_hostedView->pos()));
}

// For a 1920 x 1080 screen at the origin with a 40 px panel at the bottom, x = 960 - 200 = 760 and
// y = 1040 - 15 - 50 = 975. Using the whole frame for x keeps a panel at the side from shifting
// the pill.
QPointF PillWindow::bottomCenterPosition(const QRect& frame, const QRect& visible)
{
    const double x = frame.x() + frame.width() * 0.5 - kWidth / 2.0;
    // Qt's y grows downwards: the window's bottom edge stands kBottomMargin above the bottom of
    // the available area.
    const double visibleBottom = static_cast<double>(visible.y()) + visible.height();
    const double y = visibleBottom - kBottomMargin - kHeight;
    return {x, y};
}

QString PillWindow::formatRect(const QRectF& r)
{
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(formatNumber(r.x()), formatNumber(r.y()), formatNumber(r.width()), formatNumber(r.height()));
}

void PillWindow::positionAtBottomCenter()
{
    positionAtBottomCenter(QCursor::pos());
}

void PillWindow::positionAtBottomCenter(const QPoint& pointer)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* target = nullptr;
    for (QScreen* screen : screens) {
        // The first match wins, which settles the choice when screens overlap, as mirrored ones
        // do.
        if (screen->geometry().contains(pointer)) {
            target = screen;
            break;
        }
    }
    if (!target)
        target = QGuiApplication::primaryScreen();
    // With no screen at all the window keeps its old position.
    if (!target) {
        qCInfo(lcPill).noquote() << QStringLiteral("[PillWindow] ERROR: No screen found");
        return;
    }
    const QRect frame = target->geometry();
    const QRect visible = target->availableGeometry();

    QStringList all;
    for (QScreen* screen : screens)
        all << QStringLiteral("(") + formatRect(screen->geometry()) + QStringLiteral(")");
    qCInfo(lcPill).noquote() << QStringLiteral("[PillWindow] All screens: ") + all.join(QStringLiteral(", "));
    qCInfo(lcPill).noquote() << QStringLiteral("[PillWindow] Target screen frame: ") + formatRect(frame);
    qCInfo(lcPill).noquote() << QStringLiteral("[PillWindow] Visible frame: ") + formatRect(visible);

    const QPointF pos = bottomCenterPosition(frame, visible);
    // Truncation goes towards zero: 483.5 becomes 483, but -883.5, on a screen to the left of the
    // origin, becomes -883.
    const auto x = static_cast<long long>(std::trunc(pos.x()));
    const auto y = static_cast<long long>(std::trunc(pos.y()));
    qCInfo(lcPill).noquote() << QStringLiteral("[PillWindow] Final position: x=%1, y=%2").arg(x).arg(y);
    // Widget positions are whole device-independent pixels: the fraction of an odd width is cut,
    // as in the log line.
    setGeometry(static_cast<int>(x), static_cast<int>(y), kWidth, kHeight);
    if (isVisible())
        update();
}

} // namespace dictra
