// SPDX-License-Identifier: MIT
#pragma once

#include "platform/overlay/wayland/OverlayProxies.h"

#include <QImage>
#include <QSize>
#include <cstddef>
#include <functional>
#include <memory>

namespace dictra::wayland {

// One wl_buffer in memory shared with the compositor (an anonymous memfd), seen by Qt as a
// premultiplied ARGB32 image, which is wl_shm's ARGB8888 in the machine's byte order. The
// buffer is busy from attach() until the compositor releases it; only an idle buffer may be
// painted into.
class ShmBuffer final {
public:
    // pixelSize is in buffer pixels; nullptr when the memory or the buffer cannot be made.
    static std::unique_ptr<ShmBuffer> create(wl_shm* shm, QSize pixelSize);
    ~ShmBuffer() = default;

    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    QSize pixelSize() const { return m_image.size(); }
    bool isBusy() const { return m_busy; }
    // The pixels, to paint into while the buffer is idle.
    QImage& image() { return m_image; }
    // Attaches the buffer to the surface (the caller commits) and marks it busy.
    void attach(wl_surface* surface);
    // Called when the compositor gives the buffer back.
    void setReleaseHandler(std::function<void()> handler) { m_onRelease = std::move(handler); }

private:
    ShmBuffer() = default;
    static void onRelease(void* data, wl_buffer* buffer);

    // The shared memory stays mapped as long as the image that paints into it lives.
    struct Mapping {
        void* data = nullptr;
        std::size_t bytes = 0;
        ~Mapping();
    };

    // Destroyed in reverse order: the image, which only borrows the mapping, goes first.
    Mapping m_mapping;
    overlay::BufferProxy m_buffer;
    QImage m_image;
    std::function<void()> m_onRelease;
    bool m_busy = false;
};

} // namespace dictra::wayland
