// SPDX-License-Identifier: MIT
#include "platform/overlay/wayland/PointerInput.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <linux/input-event-codes.h>

namespace dictra::wayland {
namespace {

// Turns the raw events of a wl_pointer into Qt events for a widget tree that has no window of its
// own. The static listeners convert coordinates, buttons and signs, drop what arrives while the
// pointer is not on the surface, and pass the rest to the member functions, which choose the
// receiver. Hover follows the pointer except while a pressed widget holds the grab, and catches up
// when the last button goes up. Scrolling is summed up and sent once per pointer frame. Buttons
// without a Qt match here become NoButton and are ignored.
Qt::MouseButton qtButton(std::uint32_t code)
{
    switch (code) {
    case BTN_LEFT:
        return Qt::LeftButton;
    case BTN_RIGHT:
        return Qt::RightButton;
    case BTN_MIDDLE:
        return Qt::MiddleButton;
    case BTN_SIDE:
        return Qt::BackButton;
    case BTN_EXTRA:
        return Qt::ForwardButton;
    default:
        return Qt::NoButton;
    }
}

// One notch of a wheel, in Qt's angle units, and the distance compositors report for it.
constexpr int kAnglePerNotch = 120;
constexpr double kDistancePerNotch = 10.0;

} // namespace

// Release tells the compositor that the pointer is no longer wanted; older versions have no such
// request, so only the client's object goes.
void releasePointer(wl_pointer* pointer)
{
    if (wl_pointer_get_version(pointer) >= WL_POINTER_RELEASE_SINCE_VERSION)
        wl_pointer_release(pointer);
    else
        wl_pointer_destroy(pointer);
}

// The seat must have the pointer capability when this runs. The listener keeps the address of this
// object, which is one reason it cannot be copied.
PointerInput::PointerInput(wl_seat* seat, wl_surface* surface, QWidget* root)
    : m_pointer(wl_seat_get_pointer(seat)), m_surface(surface), m_root(root)
{
    // Every event up to the seat's version 5, and the newer ones this libwayland knows of (never
    // sent at that version).
    static const wl_pointer_listener listener = {
        &PointerInput::onEnter,
        &PointerInput::onLeave,
        &PointerInput::onMotion,
        &PointerInput::onButton,
        &PointerInput::onAxis,
        &PointerInput::onFrame,
        &PointerInput::onAxisSource,
        &PointerInput::onAxisStop,
        &PointerInput::onAxisDiscrete,
        &PointerInput::onAxisValue120,
#ifdef WL_POINTER_AXIS_RELATIVE_DIRECTION_SINCE_VERSION
        &PointerInput::onAxisRelativeDirection,
#endif
    };
    wl_pointer_add_listener(m_pointer.get(), &listener, this);
}

PointerInput::~PointerInput()
{
    // Widgets still hovered get their Leave event, so none keeps looking as if the mouse were over
    // it.
    if (m_inside)
        leave();
}

QWidget* PointerInput::widgetAt(const QPointF& position) const
{
    if (!m_root)
        return nullptr;
    // toPoint() rounds to the nearest pixel. Where no child is found, as in gaps or outside the
    // root during a grab, the root itself is the answer.
    QWidget* child = m_root->childAt(position.toPoint());
    return child ? child : m_root.data();
}

void PointerInput::setHovered(QWidget* widget)
{
    if (widget == m_hovered)
        return;
    // Leave every widget from the old one up to the first that also holds the new one, then
    // enter from there down to the new one, outermost first.
    QWidget* old = m_hovered;
    // Moving from button A to button B in the same panel, A gets Leave, then the loop stops at the
    // panel because it holds B; only B is entered below. With a null widget the loop runs up to
    // and including the root.
    while (old && (widget == nullptr || (old != widget && !old->isAncestorOf(widget)))) {
        old->setAttribute(Qt::WA_UnderMouse, false);
        QEvent leaveEvent(QEvent::Leave);
        QCoreApplication::sendEvent(old, &leaveEvent);
        // The walk ends at the root, so a parent above it is never touched.
        old = old == m_root ? nullptr : old->parentWidget();
    }
    QList<QWidget*> entering;
    for (QWidget* w = widget; w && w != old; w = w == m_root ? nullptr : w->parentWidget())
        entering.prepend(w);
    m_hovered = widget;
    for (QWidget* w : entering) {
        w->setAttribute(Qt::WA_UnderMouse, true);
        const QPointF local = w->mapFrom(m_root, m_position);
        QEnterEvent enterEvent(local, local, m_position);
        QCoreApplication::sendEvent(w, &enterEvent);
    }
}

void PointerInput::sendMouse(QWidget* receiver, QEvent::Type type, Qt::MouseButton which)
{
    if (!receiver || !m_root)
        return;
    // The receiver gets the position in its own coordinates, while m_position, in root
    // coordinates, also stands in for the global one. m_buttons must already hold the state after
    // the change, as Qt expects: a press includes its button, a release does not.
    const QPointF local = receiver->mapFrom(m_root, m_position);
    QMouseEvent event(type, local, m_position, m_position, which, m_buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(receiver, &event);
}

void PointerInput::enter(const QPointF& position)
{
    m_inside = true;
    m_position = position;
    setHovered(widgetAt(position));
}

void PointerInput::leave()
{
    m_inside = false;
    // Buttons and grab are forgotten without sending a release, so the next enter starts with
    // nothing pressed.
    m_buttons = Qt::NoButton;
    m_grabber.clear();
    setHovered(nullptr);
}

void PointerInput::move(const QPointF& position)
{
    m_position = position;
    // The grabber gets the moves even when the pointer is over another widget, and hover stays as
    // it is until button() sees the last release.
    if (m_grabber) {
        sendMouse(m_grabber, QEvent::MouseMove, Qt::NoButton);
        return;
    }
    QWidget* under = widgetAt(position);
    setHovered(under);
    sendMouse(under, QEvent::MouseMove, Qt::NoButton);
}

void PointerInput::button(Qt::MouseButton which, bool pressed)
{
    if (which == Qt::NoButton)
        return;
    if (pressed) {
        // Only the first press picks the grabber. Left pressed on A and then right pressed over B
        // both go to A, and so do both releases.
        if (!m_grabber)
            m_grabber = widgetAt(m_position);
        m_buttons |= which;
        sendMouse(m_grabber, QEvent::MouseButtonPress, which);
        return;
    }
    m_buttons &= ~which;
    // The receiver is read before the grab is cleared, so the last release still reaches the
    // widget that was pressed.
    QWidget* receiver = m_grabber ? m_grabber.data() : widgetAt(m_position);
    if (m_buttons == Qt::NoButton)
        m_grabber.clear();
    sendMouse(receiver, QEvent::MouseButtonRelease, which);
    // The pointer may have been dragged elsewhere during the grab, so hover is brought up to date
    // here.
    if (m_buttons == Qt::NoButton && m_inside)
        setHovered(widgetAt(m_position));
}

void PointerInput::wheel()
{
    // Frames also close groups of motion or button events, which leave both sums at zero.
    if (m_scrollAngle.isNull() && m_scrollPixels.isNull())
        return;
    // Touchpads send no notches: the distance stands for them.
    if (m_scrollAngle.isNull())
        m_scrollAngle = (m_scrollPixels / kDistancePerNotch * kAnglePerNotch).toPoint();
    QWidget* receiver = widgetAt(m_position);
    if (!receiver)
        return;
    const QPointF local = receiver->mapFrom(m_root, m_position);
    QWheelEvent event(local, m_position, m_scrollPixels.toPoint(), m_scrollAngle, m_buttons, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(receiver, &event);
    // Cleared so that the next frame does not count this turn again.
    m_scrollAngle = {};
    m_scrollPixels = {};
}

void PointerInput::onEnter(void* data, wl_pointer*, std::uint32_t, wl_surface* surface, wl_fixed_t x, wl_fixed_t y)
{
    auto* self = static_cast<PointerInput*>(data);
    // The seat's pointer reports every surface of this client, so enters on others are ignored.
    // The surface can be null if it was destroyed while the event was on its way.
    if (surface == self->m_surface && surface != nullptr)
        self->enter({wl_fixed_to_double(x), wl_fixed_to_double(y)});
}

void PointerInput::onLeave(void* data, wl_pointer*, std::uint32_t, wl_surface*)
{
    auto* self = static_cast<PointerInput*>(data);
    // No surface check is needed: m_inside is set only by an enter on our own surface.
    if (self->m_inside)
        self->leave();
}

void PointerInput::onMotion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y)
{
    auto* self = static_cast<PointerInput*>(data);
    if (self->m_inside)
        self->move({wl_fixed_to_double(x), wl_fixed_to_double(y)});
}

void PointerInput::onButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
                            std::uint32_t state)
{
    auto* self = static_cast<PointerInput*>(data);
    if (self->m_inside)
        self->button(qtButton(button), state == WL_POINTER_BUTTON_STATE_PRESSED);
}

void PointerInput::onAxis(void* data, wl_pointer* pointer, std::uint32_t, std::uint32_t axis, wl_fixed_t value)
{
    auto* self = static_cast<PointerInput*>(data);
    if (!self->m_inside)
        return;
    // Wayland scrolls down and right with positive values, Qt with negative ones.
    const double distance = -wl_fixed_to_double(value);
    (axis == WL_POINTER_AXIS_VERTICAL_SCROLL ? self->m_scrollPixels.ry() : self->m_scrollPixels.rx()) += distance;
    // Before version 5 no frame event closes the group.
    if (wl_pointer_get_version(pointer) < WL_POINTER_FRAME_SINCE_VERSION)
        self->wheel();
}

void PointerInput::onFrame(void* data, wl_pointer*)
{
    // Vertical and horizontal scrolling from the same frame leave as one wheel event.
    static_cast<PointerInput*>(data)->wheel();
}

void PointerInput::onAxisSource(void*, wl_pointer*, std::uint32_t) {}

void PointerInput::onAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}

void PointerInput::onAxisDiscrete(void* data, wl_pointer*, std::uint32_t axis, std::int32_t discrete)
{
    // One notch down arrives as 1 and adds -120 to the vertical angle.
    auto* self = static_cast<PointerInput*>(data);
    if (!self->m_inside)
        return;
    // Sent before the axis event of the same frame: the notches win over the distance.
    const int angle = -discrete * kAnglePerNotch;
    (axis == WL_POINTER_AXIS_VERTICAL_SCROLL ? self->m_scrollAngle.ry() : self->m_scrollAngle.rx()) += angle;
}

void PointerInput::onAxisValue120(void*, wl_pointer*, std::uint32_t, std::int32_t) {}

#ifdef WL_POINTER_AXIS_RELATIVE_DIRECTION_SINCE_VERSION
void PointerInput::onAxisRelativeDirection(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
#endif

} // namespace dictra::wayland
