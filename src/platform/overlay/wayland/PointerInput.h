// SPDX-License-Identifier: MIT
#pragma once

#include "platform/overlay/wayland/OverlayProxies.h"

#include <QEvent>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <wayland-client-protocol.h>

namespace dictra::wayland {

void releasePointer(wl_pointer* pointer);

// The pointer of a seat over one surface, turned into Qt mouse events for the widget shown on
// that surface: enter, leave and moves go to the child under the pointer, a press goes to the
// child under it and that child keeps the buttons until the last one is released (as Qt's own
// implicit grab does), wheel turns go to the child under the pointer. Events are sent through
// QCoreApplication::sendEvent, so QApplication propagates them to parents as usual. Surface
// coordinates are the widget's own: no global position is known on Wayland.
class PointerInput final {
public:
    PointerInput(wl_seat* seat, wl_surface* surface, QWidget* root);
    ~PointerInput();

    PointerInput(const PointerInput&) = delete;
    PointerInput& operator=(const PointerInput&) = delete;

private:
    static void onEnter(void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface* surface, wl_fixed_t x,
                        wl_fixed_t y);
    static void onLeave(void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface* surface);
    static void onMotion(void* data, wl_pointer* pointer, std::uint32_t time, wl_fixed_t x, wl_fixed_t y);
    static void onButton(void* data, wl_pointer* pointer, std::uint32_t serial, std::uint32_t time,
                         std::uint32_t button, std::uint32_t state);
    static void onAxis(void* data, wl_pointer* pointer, std::uint32_t time, std::uint32_t axis, wl_fixed_t value);
    static void onFrame(void* data, wl_pointer* pointer);
    static void onAxisSource(void* data, wl_pointer* pointer, std::uint32_t source);
    static void onAxisStop(void* data, wl_pointer* pointer, std::uint32_t time, std::uint32_t axis);
    static void onAxisDiscrete(void* data, wl_pointer* pointer, std::uint32_t axis, std::int32_t discrete);
    static void onAxisValue120(void* data, wl_pointer* pointer, std::uint32_t axis, std::int32_t value120);
#ifdef WL_POINTER_AXIS_RELATIVE_DIRECTION_SINCE_VERSION
    static void onAxisRelativeDirection(void* data, wl_pointer* pointer, std::uint32_t axis, std::uint32_t direction);
#endif

    void enter(const QPointF& position);
    void leave();
    void move(const QPointF& position);
    void button(Qt::MouseButton which, bool pressed);
    void wheel();

    // The deepest child under the point that takes mouse events, or the root itself.
    QWidget* widgetAt(const QPointF& position) const;
    void setHovered(QWidget* widget);
    void sendMouse(QWidget* receiver, QEvent::Type type, Qt::MouseButton which);

    Proxy<wl_pointer, releasePointer> m_pointer;
    wl_surface* m_surface;
    QPointer<QWidget> m_root;
    QPointer<QWidget> m_hovered;
    QPointer<QWidget> m_grabber;
    bool m_inside = false;
    QPointF m_position;
    Qt::MouseButtons m_buttons;
    // Wheel turns of one pointer frame: continuous distance and notches (120 per notch).
    QPointF m_scrollPixels;
    QPoint m_scrollAngle;
};

} // namespace dictra::wayland
