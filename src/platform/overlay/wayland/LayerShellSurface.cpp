// SPDX-License-Identifier: MIT
#include "platform/overlay/wayland/LayerShellSurface.h"

#include "platform/overlay/wayland/OverlayRegistry.h"
#include "platform/overlay/wayland/PointerInput.h"
#include "platform/overlay/wayland/ShmBuffer.h"

#include <QEvent>
#include <QLoggingCategory>
#include <QPainter>
#include <algorithm>

Q_LOGGING_CATEGORY(lcLayerShell, "dictra.overlay.layershell", QtInfoMsg)

namespace dictra::wayland {
namespace {

// Version 4 of wl_compositor brings damage in buffer pixels; buffer scale needs version 3.
constexpr std::uint32_t kCompositorVersion = 4;
constexpr std::uint32_t kLayerShellVersion = 3;
// Two buffers alternate; a third is made only while the compositor holds both.
constexpr std::size_t kMaxBuffers = 3;

} // namespace

LayerShellSurface::LayerShellSurface(WaylandConnection& connection, QWidget* content, QSize size, QObject* parent)
    : QObject(parent), m_connection(connection), m_content(content), m_size(size),
      m_registry(std::make_unique<OverlayRegistry>(connection))
{
    m_compositor.reset(reinterpret_cast<wl_compositor*>(connection.bind(&wl_compositor_interface, kCompositorVersion)));
    m_shm.reset(reinterpret_cast<wl_shm*>(connection.bind(&wl_shm_interface, 1)));
    m_layerShell.reset(
        reinterpret_cast<zwlr_layer_shell_v1*>(connection.bind(&zwlr_layer_shell_v1_interface, kLayerShellVersion)));

    if (m_content) {
        // Updates of a child widget go to its window: the content must be a window of its own.
        if (m_content->parentWidget())
            qCWarning(lcLayerShell) << "The overlay's content has a parent: its updates will not show";
        // The widget counts as shown (layouts and animations run) but never becomes a window.
        m_content->setAttribute(Qt::WA_DontShowOnScreen);
        m_content->resize(m_size);
        m_content->installEventFilter(this);
    }
    connect(m_registry.get(), &OverlayRegistry::pointerCapabilityChanged, this, &LayerShellSurface::updatePointer);
    connect(m_registry.get(), &OverlayRegistry::outputsChanged, this, &LayerShellSurface::updateScale);
    connect(&connection, &WaylandConnection::broken, this, [this] {
        if (isVisible())
            qCWarning(lcLayerShell) << "The overlay is gone with the Wayland connection";
        teardown();
    });
}

LayerShellSurface::~LayerShellSurface()
{
    if (m_content)
        m_content->removeEventFilter(this);
    teardown();
}

bool LayerShellSurface::isAvailable(const WaylandConnection& connection)
{
    return connection.isValid() && connection.hasGlobal(zwlr_layer_shell_v1_interface.name) &&
           connection.hasGlobal(wl_compositor_interface.name) && connection.hasGlobal(wl_shm_interface.name);
}

void LayerShellSurface::show()
{
    if (isVisible())
        return;
    if (!m_connection.isValid() || !m_compositor || !m_shm || !m_layerShell || !m_content) {
        qCWarning(lcLayerShell) << "Cannot show the overlay: the compositor lacks layer-shell, wl_compositor or wl_shm";
        return;
    }
    m_content->show();

    m_surface.reset(wl_compositor_create_surface(m_compositor.get()));
    static const wl_surface_listener surfaceListener = {&LayerShellSurface::onEnter, &LayerShellSurface::onLeave};
    wl_surface_add_listener(m_surface.get(), &surfaceListener, this);

    // No output: the compositor puts it on the one it finds best (the focused one, for sway).
    m_layerSurface.reset(zwlr_layer_shell_v1_get_layer_surface(m_layerShell.get(), m_surface.get(), nullptr,
                                                               ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "dictradesk"));
    static const zwlr_layer_surface_v1_listener layerListener = {&LayerShellSurface::onConfigure,
                                                                 &LayerShellSurface::onClosed};
    zwlr_layer_surface_v1_add_listener(m_layerSurface.get(), &layerListener, this);
    zwlr_layer_surface_v1_set_size(m_layerSurface.get(), static_cast<std::uint32_t>(m_size.width()),
                                   static_cast<std::uint32_t>(m_size.height()));
    // Anchored to the bottom edge only: the compositor centres it horizontally.
    zwlr_layer_surface_v1_set_anchor(m_layerSurface.get(), ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM);
    zwlr_layer_surface_v1_set_margin(m_layerSurface.get(), 0, 0, m_bottomMargin, 0);
    // Zero: windows are not pushed aside, and a bottom panel's zone is kept clear.
    zwlr_layer_surface_v1_set_exclusive_zone(m_layerSurface.get(), 0);
    zwlr_layer_surface_v1_set_keyboard_interactivity(m_layerSurface.get(),
                                                     ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    m_hasAppliedRegion = false;
    applyInputRegion();
    // The first commit carries no buffer: the compositor answers with a configure.
    wl_surface_commit(m_surface.get());
    updatePointer();
    m_connection.flush();
}

void LayerShellSurface::hide()
{
    if (!isVisible())
        return;
    teardown();
    m_connection.flush();
}

void LayerShellSurface::teardown()
{
    m_pointer.reset();
    m_frameCallback.reset();
    m_layerSurface.reset();
    m_surface.reset();
    // Buffers the compositor may still hold are only freed here; new ones come with the next show.
    m_buffers.clear();
    m_enteredOutputs.clear();
    m_configured = false;
    m_presented = false;
    m_dirty = false;
    if (m_content)
        m_content->hide();
}

void LayerShellSurface::setBottomMargin(int margin)
{
    m_bottomMargin = margin;
    if (!isVisible())
        return;
    zwlr_layer_surface_v1_set_margin(m_layerSurface.get(), 0, 0, m_bottomMargin, 0);
    wl_surface_commit(m_surface.get());
    m_connection.flush();
}

void LayerShellSurface::setInputRegionFunction(std::function<QRegion()> inputRegion)
{
    m_inputRegionFunction = std::move(inputRegion);
    scheduleRender();
}

bool LayerShellSurface::eventFilter(QObject* watched, QEvent* event)
{
    // The widget asks for a repaint of itself or a child. Its own Paint events are left alone:
    // rendering sends them.
    if (watched == m_content && (event->type() == QEvent::UpdateRequest || event->type() == QEvent::UpdateLater))
        scheduleRender();
    return QObject::eventFilter(watched, event);
}

void LayerShellSurface::scheduleRender()
{
    m_dirty = true;
    if (m_renderQueued || !isVisible())
        return;
    // Once the event loop is back: the widget first handles what it asked for (layouts, its
    // own backing store), and updates that come together make one frame.
    m_renderQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_renderQueued = false;
            render();
        },
        Qt::QueuedConnection);
}

ShmBuffer* LayerShellSurface::idleBuffer()
{
    const QSize pixels = m_size * m_scale;
    std::erase_if(m_buffers,
                  [pixels](const auto& buffer) { return buffer->pixelSize() != pixels && !buffer->isBusy(); });
    for (const auto& buffer : m_buffers) {
        if (!buffer->isBusy() && buffer->pixelSize() == pixels)
            return buffer.get();
    }
    if (m_buffers.size() >= kMaxBuffers)
        return nullptr;
    auto buffer = ShmBuffer::create(m_shm.get(), pixels);
    if (!buffer)
        return nullptr;
    // A buffer given back while a frame waits for one lets that frame go.
    buffer->setReleaseHandler([this] {
        if (m_dirty && !m_frameCallback)
            scheduleRender();
    });
    m_buffers.push_back(std::move(buffer));
    return m_buffers.back().get();
}

void LayerShellSurface::render()
{
    // Not before the first configure, and at most one frame in flight.
    if (!isVisible() || !m_configured || m_frameCallback || !m_dirty || !m_content)
        return;
    ShmBuffer* buffer = idleBuffer();
    if (!buffer)
        return;
    m_dirty = false;

    QImage& image = buffer->image();
    image.setDevicePixelRatio(m_scale);
    image.fill(Qt::transparent);
    // A masked widget renders only its mask, placed by the mask's top-left corner.
    QRegion source(m_content->rect());
    if (!m_content->mask().isEmpty())
        source &= m_content->mask();
    m_content->render(&image, source.boundingRect().topLeft(), source, QWidget::DrawChildren);

    applyInputRegion();
    wl_surface_set_buffer_scale(m_surface.get(), m_scale);
    buffer->attach(m_surface.get());
    if (wl_surface_get_version(m_surface.get()) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION)
        wl_surface_damage_buffer(m_surface.get(), 0, 0, image.width(), image.height());
    else
        wl_surface_damage(m_surface.get(), 0, 0, m_size.width(), m_size.height());
    static const wl_callback_listener frameListener = {&LayerShellSurface::onFrameDone};
    m_frameCallback.reset(wl_surface_frame(m_surface.get()));
    wl_callback_add_listener(m_frameCallback.get(), &frameListener, this);
    wl_surface_commit(m_surface.get());
    m_connection.flush();
    emit frameCommitted();
}

void LayerShellSurface::applyInputRegion()
{
    if (!m_surface || !m_content)
        return;
    const QRegion region = m_inputRegionFunction ? m_inputRegionFunction() : m_content->mask();
    if (m_hasAppliedRegion && region == m_appliedRegion)
        return;
    m_hasAppliedRegion = true;
    m_appliedRegion = region;
    if (region.isEmpty()) {
        wl_surface_set_input_region(m_surface.get(), nullptr);
        return;
    }
    const Proxy<wl_region, wl_region_destroy> wlRegion(wl_compositor_create_region(m_compositor.get()));
    for (const QRect& rect : region)
        wl_region_add(wlRegion.get(), rect.x(), rect.y(), rect.width(), rect.height());
    // The region is copied by the request; it applies with the next commit.
    wl_surface_set_input_region(m_surface.get(), wlRegion.get());
}

void LayerShellSurface::updateScale()
{
    // Outputs that went away are no longer entered.
    std::erase_if(m_enteredOutputs, [this](wl_output* output) { return m_registry->scaleOf(output) == 0; });
    int scale = 1;
    for (wl_output* output : m_enteredOutputs)
        scale = std::max(scale, m_registry->scaleOf(output));
    if (scale == m_scale)
        return;
    qCDebug(lcLayerShell) << "Overlay buffer scale" << scale;
    m_scale = scale;
    scheduleRender();
}

void LayerShellSurface::updatePointer()
{
    const bool wanted = isVisible() && m_registry->hasPointer() && m_registry->seat();
    if (!wanted) {
        m_pointer.reset();
        return;
    }
    if (!m_pointer)
        m_pointer = std::make_unique<PointerInput>(m_registry->seat(), m_surface.get(), m_content.data());
}

void LayerShellSurface::onConfigure(void* data, zwlr_layer_surface_v1* surface, std::uint32_t serial,
                                    std::uint32_t width, std::uint32_t height)
{
    auto* self = static_cast<LayerShellSurface*>(data);
    zwlr_layer_surface_v1_ack_configure(surface, serial);
    const QSize given(static_cast<int>(width), static_cast<int>(height));
    if (!given.isEmpty() && given != self->m_size) {
        self->m_size = given;
        if (self->m_content)
            self->m_content->resize(given);
    }
    self->m_configured = true;
    self->m_dirty = true;
    // The ack goes out with the commit of the frame rendered for it.
    self->render();
}

void LayerShellSurface::onClosed(void* data, zwlr_layer_surface_v1*)
{
    auto* self = static_cast<LayerShellSurface*>(data);
    qCInfo(lcLayerShell) << "The compositor closed the overlay";
    self->teardown();
    emit self->closed();
}

void LayerShellSurface::onEnter(void* data, wl_surface*, wl_output* output)
{
    auto* self = static_cast<LayerShellSurface*>(data);
    if (output && self->m_registry->scaleOf(output) > 0) {
        self->m_enteredOutputs.push_back(output);
        self->updateScale();
    }
}

void LayerShellSurface::onLeave(void* data, wl_surface*, wl_output* output)
{
    auto* self = static_cast<LayerShellSurface*>(data);
    std::erase(self->m_enteredOutputs, output);
    self->updateScale();
}

void LayerShellSurface::onFrameDone(void* data, wl_callback*, std::uint32_t)
{
    auto* self = static_cast<LayerShellSurface*>(data);
    self->m_frameCallback.reset();
    self->m_presented = true;
    if (self->m_dirty)
        self->render();
}

} // namespace dictra::wayland
