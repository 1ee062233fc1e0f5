// SPDX-License-Identifier: MIT
#include "ui/settings/RoundedBox.h"

#include "ui/common/AccessibleControl.h"

#include <QBoxLayout>
#include <QChildEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace dictra {

namespace {

// Paints rounded boxes and turns one kind of them into a button. The plain box keeps a look that
// paintLook draws; the clickable one hands the same function a copy with its hover fill and adds a
// focus ring. Mouse release, keys and the accessible press all end in the clicked signal, which is
// emitted only while the box is enabled. Children are made transparent to the mouse, down through
// their own children, so that presses over them reach the box.
void makeMouseTransparent(QObject* object)
{
    if (auto* widget = qobject_cast<QWidget*>(object)) {
        widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        for (QObject* child : widget->children())
            makeMouseTransparent(child);
    }
}

// Qt asks factories by class name, for the object's own class and then for its base classes.
// Answering only to the object's own class name also covers subclasses of ClickableBox; nullptr
// leaves the object to other factories.
QAccessibleInterface* accessibleBox(const QString& key, QObject* object)
{
    auto* box = qobject_cast<ClickableBox*>(object);
    if (!box || key != QLatin1String(object->metaObject()->className()))
        return nullptr;
    return new AccessibleControl(box, [](QWidget* widget) {
        auto* b = static_cast<ClickableBox*>(widget);
        AccessibleControl::Face face;
        face.role = b->accessibleRole();
        face.text = labelTexts(b);
        face.checkable = b->isCheckable();
        face.checked = b->isChecked();
        // Going through click keeps the rule that a disabled box does nothing.
        face.press = [b] { b->click(); };
        return face;
    });
}

} // namespace

RoundedBox::RoundedBox(Look look, QWidget* parent) : QWidget(parent), m_look(std::move(look)) {}

void RoundedBox::setLook(const Look& look)
{
    m_look = look;
    update();
}

void RoundedBox::setFill(const QColor& fill)
{
    if (m_look.fill == fill)
        return;
    m_look.fill = fill;
    update();
}

void RoundedBox::recolour(const ColourMap& map)
{
    m_look.fill = map(m_look.fill);
    m_look.border = map(m_look.border);
}

void RoundedBox::setBorder(const QColor& border)
{
    if (m_look.border == border)
        return;
    m_look.border = border;
    update();
}

// Creating the layout with the box as parent installs it. A widget holds one layout, so use just
// one of these helpers, once per box.
QBoxLayout* RoundedBox::vertical(int padding, int spacing)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(spacing);
    return layout;
}

QBoxLayout* RoundedBox::horizontal(int padding, int spacing)
{
    return horizontal(padding, padding, spacing);
}

QBoxLayout* RoundedBox::horizontal(int padX, int padY, int spacing)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(padX, padY, padX, padY);
    layout->setSpacing(spacing);
    return layout;
}

void RoundedBox::paintEvent(QPaintEvent*)
{
    paintLook(m_look);
}

void RoundedBox::paintLook(const Look& look)
{
    if (look.fill.alpha() == 0 && look.border.alpha() == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A stroke is centred on its path, so the path moves in by half the border width. With a width
    // of 1, a 100 x 40 box gets a 99 x 39 path starting at 0.5, and the border fills the outermost
    // pixels without being cut off.
    const qreal inset = look.border.alpha() > 0 ? look.borderWidth / 2 : 0;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), look.radius, look.radius);
    painter.fillPath(path, look.fill);
    if (look.border.alpha() > 0)
        painter.strokePath(path, QPen(look.border, look.borderWidth));
}

ClickableBox::ClickableBox(Look look, QWidget* parent) : RoundedBox(std::move(look), parent)
{
    // A static local is initialised once, so the factory is installed with the first box and not
    // again for later ones.
    static const bool accessible = [] {
        QAccessible::installFactory(&accessibleBox);
        return true;
    }();
    Q_UNUSED(accessible);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the box, but a click does not take the focus from another widget.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

void ClickableBox::setHoverFill(const QColor& fill)
{
    m_hoverFill = fill;
    update();
}

void ClickableBox::recolour(const ColourMap& map)
{
    RoundedBox::recolour(map);
    m_hoverFill = map(m_hoverFill);
}

void ClickableBox::setChecked(bool checked)
{
    // The first call counts as a change even when the value stays false, because the box becomes
    // checkable: setChecked(false) on a new box notifies, and a second such call does not.
    const bool changed = !m_checkable || checked != m_checked;
    m_checkable = true;
    m_checked = checked;
    if (changed)
        notifyCheckedChanged(this);
}

void ClickableBox::click()
{
    if (isEnabled())
        emit clicked();
}

void ClickableBox::childEvent(QChildEvent* event)
{
    RoundedBox::childEvent(event);
    // ChildAdded can arrive while the child is still being constructed, before it has children of
    // its own. ChildPolished comes later and catches those.
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished)
        makeMouseTransparent(event->child());
}

void ClickableBox::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    RoundedBox::enterEvent(event);
}

void ClickableBox::leaveEvent(QEvent* event)
{
    m_hovered = false;
    // Dropping the press as well means a later release finds nothing to complete.
    m_pressed = false;
    update();
    RoundedBox::leaveEvent(event);
}

void ClickableBox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    RoundedBox::mousePressEvent(event);
}

void ClickableBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        // A click needs both the press and the release inside the box; dragging out before letting
        // go cancels it.
        if (rect().contains(event->position().toPoint()) && isEnabled())
            emit clicked();
        event->accept();
        return;
    }
    RoundedBox::mouseReleaseEvent(event);
}

void ClickableBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        event->accept();
        return;
    }
    // Other keys go to the base class, which leaves them unaccepted so that a parent can handle
    // them.
    RoundedBox::keyPressEvent(event);
}

void ClickableBox::paintEvent(QPaintEvent*)
{
    // The hover fill goes into a copy, so the stored look is untouched and returns when the
    // pointer leaves. An invalid hover colour means none was set.
    Look current = look();
    if (m_hovered && m_hoverFill.isValid() && isEnabled())
        current.fill = m_hoverFill;
    paintLook(current);
    if (m_keyboardFocus && hasFocus()) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor ring = palette().color(QPalette::Highlight);
        ring.setAlphaF(0.6);
        painter.setPen(QPen(ring, 2));
        // The 2-pixel pen is centred on a rectangle moved in by 1, which keeps the ring inside the
        // box.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), current.radius, current.radius);
    }
}

void ClickableBox::focusInEvent(QFocusEvent* event)
{
    // The focus ring is for keyboard users; a click or window activation shows none.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    RoundedBox::focusInEvent(event);
}

void ClickableBox::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    RoundedBox::focusOutEvent(event);
}

void ClickableBox::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    RoundedBox::changeEvent(event);
}

} // namespace dictra
