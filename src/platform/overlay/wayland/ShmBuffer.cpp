// SPDX-License-Identifier: MIT
#include "platform/overlay/wayland/ShmBuffer.h"

#include "core/UniqueFd.h"

#include <QLoggingCategory>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

// Sets up a block of anonymous shared memory that the compositor reads and Qt paints into, then
// tracks which side may touch it. create() sizes and seals the memory, maps it, wraps it in a
// wl_buffer and finally lays a QImage over the same bytes, so painting needs no copy or upload.
// After that, attach() sets the busy flag and the compositor's release event clears it through
// onRelease().
Q_LOGGING_CATEGORY(lcShmBuffer, "dictra.overlay.shm", QtInfoMsg)

namespace dictra::wayland {
namespace {

using Pool = Proxy<wl_shm_pool, wl_shm_pool_destroy>;

} // namespace

ShmBuffer::Mapping::~Mapping()
{
    // Both values mean there is nothing to unmap: null before mmap() has run, MAP_FAILED when
    // create() stored a failed result and returned early.
    if (data != nullptr && data != MAP_FAILED)
        ::munmap(data, bytes);
}

std::unique_ptr<ShmBuffer> ShmBuffer::create(wl_shm* shm, QSize pixelSize)
{
    if (shm == nullptr || pixelSize.isEmpty())
        return nullptr;
    // Four bytes per pixel with no padding between rows: 300 x 50 pixels give a stride of 1200 and
    // 60000 bytes in all.
    const int stride = pixelSize.width() * 4;
    const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(pixelSize.height());

    // The descriptor may close when create() returns, because the mapping and the pool each keep
    // the memory alive without it.
    const UniqueFd fd(::memfd_create("dictra-overlay", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (fd.get() < 0 || ::ftruncate(fd.get(), static_cast<off_t>(bytes)) < 0) {
        qCWarning(lcShmBuffer) << "Cannot make shared memory for the overlay:" << std::strerror(errno);
        return nullptr;
    }
    // The size is final: the compositor may rely on the memory never shrinking under it.
    ::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL);

    std::unique_ptr<ShmBuffer> self(new ShmBuffer);
    self->m_mapping.bytes = bytes;
    self->m_mapping.data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
    if (self->m_mapping.data == MAP_FAILED) {
        qCWarning(lcShmBuffer) << "Cannot map the overlay's shared memory:" << std::strerror(errno);
        return nullptr;
    }

    // The pool is needed only to cut the buffer out of it. Destroying it on return is allowed by
    // the protocol: the memory stays until the buffers made from it are gone.
    const Pool pool(wl_shm_create_pool(shm, fd.get(), static_cast<int32_t>(bytes)));
    self->m_buffer.reset(wl_shm_pool_create_buffer(pool.get(), 0, pixelSize.width(), pixelSize.height(), stride,
                                                   WL_SHM_FORMAT_ARGB8888));
    static const wl_buffer_listener listener = {&ShmBuffer::onRelease};
    // The listener keeps a bare pointer to this object, which stays valid because the object lives
    // on the heap and cannot be copied.
    wl_buffer_add_listener(self->m_buffer.get(), &listener, self.get());

    self->m_image = QImage(static_cast<uchar*>(self->m_mapping.data), pixelSize.width(), pixelSize.height(), stride,
                           QImage::Format_ARGB32_Premultiplied);
    return self;
}

void ShmBuffer::attach(wl_surface* surface)
{
    wl_surface_attach(surface, m_buffer.get(), 0, 0);
    m_busy = true;
}

void ShmBuffer::onRelease(void* data, wl_buffer*)
{
    auto* self = static_cast<ShmBuffer*>(data);
    self->m_busy = false;
    if (self->m_onRelease)
        self->m_onRelease();
}

} // namespace dictra::wayland
