// SPDX-License-Identifier: MIT
#pragma once

#include "platform/wayland/WaylandConnection.h"

#include <QImage>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <wayland-client.h>

namespace dictra::test {

// What a test asks of the sway session it runs in: its IPC (swaymsg), screenshots (grim) and
// a pointer device, since a headless sway starts with none.
namespace sway {

// Runs swaymsg with these arguments; the standard output, empty on failure.
QByteArray message(const QStringList& arguments);
QJsonObject tree();
// The name of the focused node of the tree, empty when nothing is focused.
QString focusedName();
// The number of application windows (tiled or floating) in the tree.
int windowCount();
bool seatHasPointer();
// The whole output; a null image when grim fails.
QImage screenshot();
// A click with sway's own cursor at that point of the layout.
bool click(int x, int y);

} // namespace sway

// A wlr virtual pointer on the session's seat: it gives the seat the pointer capability that
// sway's cursor commands deliver through. It lives as long as the connection it was made on.
class VirtualPointer final {
public:
    explicit VirtualPointer(wayland::WaylandConnection& connection);
    VirtualPointer(const VirtualPointer&) = delete;
    VirtualPointer& operator=(const VirtualPointer&) = delete;

    bool isValid() const { return m_pointer != nullptr; }

private:
    wayland::Proxy<wl_proxy, wl_proxy_destroy> m_manager;
    wayland::Proxy<wl_proxy, wl_proxy_destroy> m_pointer;
};

} // namespace dictra::test
