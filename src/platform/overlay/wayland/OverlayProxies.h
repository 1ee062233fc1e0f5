// SPDX-License-Identifier: MIT
#pragma once

#include "platform/wayland/WaylandConnection.h"

#include <wayland-client-protocol.h>

// The layer-shell request that makes a surface names an argument "namespace", a C++ keyword.
#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace

// Owning pointers for the Wayland objects the overlay keeps in its classes. The protocol's own
// destroy functions are static inline, so a class member's type cannot name them directly: these
// inline forwarders have external linkage.
namespace dictra::wayland::overlay {

inline void destroyRegistry(wl_registry* p)
{
    wl_registry_destroy(p);
}
inline void destroySeat(wl_seat* p)
{
    wl_seat_destroy(p);
}
inline void destroyOutput(wl_output* p)
{
    wl_output_destroy(p);
}
inline void destroyCompositor(wl_compositor* p)
{
    wl_compositor_destroy(p);
}
inline void destroyShm(wl_shm* p)
{
    wl_shm_destroy(p);
}
inline void destroyBuffer(wl_buffer* p)
{
    wl_buffer_destroy(p);
}
inline void destroySurface(wl_surface* p)
{
    wl_surface_destroy(p);
}
inline void destroyCallback(wl_callback* p)
{
    wl_callback_destroy(p);
}
inline void destroyLayerShell(zwlr_layer_shell_v1* p)
{
    zwlr_layer_shell_v1_destroy(p);
}
inline void destroyLayerSurface(zwlr_layer_surface_v1* p)
{
    zwlr_layer_surface_v1_destroy(p);
}

using RegistryProxy = Proxy<wl_registry, destroyRegistry>;
using SeatProxy = Proxy<wl_seat, destroySeat>;
using OutputProxy = Proxy<wl_output, destroyOutput>;
using CompositorProxy = Proxy<wl_compositor, destroyCompositor>;
using ShmProxy = Proxy<wl_shm, destroyShm>;
using BufferProxy = Proxy<wl_buffer, destroyBuffer>;
using SurfaceProxy = Proxy<wl_surface, destroySurface>;
using CallbackProxy = Proxy<wl_callback, destroyCallback>;
using LayerShellProxy = Proxy<zwlr_layer_shell_v1, destroyLayerShell>;
using LayerSurfaceProxy = Proxy<zwlr_layer_surface_v1, destroyLayerSurface>;

} // namespace dictra::wayland::overlay
