// SPDX-License-Identifier: MIT
#pragma once

#include "platform/overlay/wayland/OverlayProxies.h"

#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QSize>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace dictra::wayland {

class OverlayRegistry;
class PointerInput;
class ShmBuffer;

// Shows a QWidget on a wlr-layer-shell surface of our own connection: above every window,
// anchored to the bottom edge of the output the compositor picks (which centres it), never
// given the keyboard, never pushing windows aside. The widget is never a window of its own: it
// is shown with Qt::WA_DontShowOnScreen (so its layouts, animations and updates run) and every
// update it asks for is rendered with QPainter into shared-memory buffers, at most once per
// frame the compositor asks for. The seat's pointer reaches the widget's children as Qt mouse
// events. The content must have no parent widget; it is not owned. The connection must outlive
// this object.
class LayerShellSurface final : public QObject {
    Q_OBJECT

public:
    static constexpr int kDefaultBottomMargin = 15;

    LayerShellSurface(WaylandConnection& connection, QWidget* content, QSize size, QObject* parent = nullptr);
    ~LayerShellSurface() override;

    // The compositor offers wlr-layer-shell, wl_compositor and wl_shm.
    static bool isAvailable(const WaylandConnection& connection);

    void show();
    void hide();
    // True from show() until hide(), the compositor closing the surface or the connection ending.
    bool isVisible() const { return m_layerSurface != nullptr; }
    // True once the compositor has shown a frame of the surface (reset by hide()).
    bool hasPresented() const { return m_presented; }

    // Distance between the surface and the bottom edge of the output (or of a bottom panel's
    // exclusive zone).
    void setBottomMargin(int margin);
    int bottomMargin() const { return m_bottomMargin; }

    // The part of the surface that takes the pointer, in widget coordinates; elsewhere clicks go
    // to whatever lies beneath. Without a function the widget's mask is used; an empty region
    // (no mask) means the whole surface.
    void setInputRegionFunction(std::function<QRegion()> inputRegion);

signals:
    // A frame was committed to the compositor.
    void frameCommitted();
    // The compositor closed the surface (the output went away, for instance).
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static void onConfigure(void* data, zwlr_layer_surface_v1* surface, std::uint32_t serial, std::uint32_t width,
                            std::uint32_t height);
    static void onClosed(void* data, zwlr_layer_surface_v1* surface);
    static void onEnter(void* data, wl_surface* surface, wl_output* output);
    static void onLeave(void* data, wl_surface* surface, wl_output* output);
    static void onFrameDone(void* data, wl_callback* callback, std::uint32_t time);

    void teardown();
    void scheduleRender();
    void render();
    ShmBuffer* idleBuffer();
    void applyInputRegion();
    void updateScale();
    void updatePointer();

    WaylandConnection& m_connection;
    QPointer<QWidget> m_content;
    QSize m_size;
    int m_bottomMargin = kDefaultBottomMargin;
    std::function<QRegion()> m_inputRegionFunction;

    std::unique_ptr<OverlayRegistry> m_registry;
    overlay::CompositorProxy m_compositor;
    overlay::ShmProxy m_shm;
    overlay::LayerShellProxy m_layerShell;

    // Declared in teardown order, last first: the pointer and frame callback go before the
    // surfaces they refer to.
    overlay::SurfaceProxy m_surface;
    overlay::LayerSurfaceProxy m_layerSurface;
    overlay::CallbackProxy m_frameCallback;
    std::unique_ptr<PointerInput> m_pointer;
    std::vector<std::unique_ptr<ShmBuffer>> m_buffers;

    std::vector<wl_output*> m_enteredOutputs;
    int m_scale = 1;
    bool m_configured = false;
    bool m_dirty = false;
    bool m_renderQueued = false;
    bool m_presented = false;
    bool m_hasAppliedRegion = false;
    QRegion m_appliedRegion;
};

} // namespace dictra::wayland
