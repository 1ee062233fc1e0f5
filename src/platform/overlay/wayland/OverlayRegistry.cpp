// SPDX-License-Identifier: MIT
#include "platform/overlay/wayland/OverlayRegistry.h"

#include <QLoggingCategory>
#include <algorithm>
#include <cstring>

// Follows the compositor's outputs and one seat through registry events, and answers questions
// about scale and pointer from what those events stored. The constructor only sends the request;
// objects are bound later, as globals are announced. An output's scale is held back until its
// batch of changes ends. LayerShellSurface listens to the two signals and then reads the new
// state, so state is updated before a signal goes out.
Q_LOGGING_CATEGORY(lcOverlayRegistry, "dictra.overlay.registry", QtInfoMsg)

namespace dictra::wayland {
namespace {

// Output version 2 brings the scale and the end of each batch of changes; version 3 only adds
// the release request.
constexpr std::uint32_t kOutputVersion = 3;
constexpr std::uint32_t kSeatVersion = 5;

void ignoreGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                    const char*, const char*, std::int32_t)
{}
void ignoreMode(void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {}
void ignoreText(void*, wl_output*, const char*) {}

// Takes over the raw pointer: callers pass proxy.release(), or the proxy would destroy the object
// a second time. Older outputs lack the release request and are only destroyed on the client side.
void releaseOutput(wl_output* output)
{
    if (wl_output_get_version(output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
        wl_output_release(output);
    else
        wl_output_destroy(output);
}

} // namespace

// On an invalid connection nothing is bound: scaleOf gives 0 and hasPointer stays false.
OverlayRegistry::OverlayRegistry(WaylandConnection& connection, QObject* parent) : QObject(parent)
{
    if (!connection.isValid())
        return;
    // Static because libwayland keeps the pointer to the listener instead of copying it.
    static const wl_registry_listener listener = {&OverlayRegistry::onGlobal, &OverlayRegistry::onGlobalRemove};
    m_registry.reset(wl_display_get_registry(connection.display()));
    wl_registry_add_listener(m_registry.get(), &listener, this);
    connection.flush();
}

OverlayRegistry::~OverlayRegistry()
{
    for (auto& output : m_outputs)
        releaseOutput(output->proxy.release());
    // A seat too old for the release request stays in its proxy, which destroys it.
    if (m_seat && m_seatVersion >= WL_SEAT_RELEASE_SINCE_VERSION)
        wl_seat_release(m_seat.release());
}

int OverlayRegistry::scaleOf(const wl_output* output) const
{
    for (const auto& known : m_outputs) {
        if (known->proxy.get() == output)
            return known->scale;
    }
    // Zero cannot be a real scale, since stored scales start at 1 and are clamped to at least 1.
    // LayerShellSurface uses it to drop outputs that are gone.
    return 0;
}

OverlayRegistry::Output* OverlayRegistry::outputFor(const wl_output* output)
{
    for (auto& known : m_outputs) {
        if (known->proxy.get() == output)
            return known.get();
    }
    return nullptr;
}

void OverlayRegistry::onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                               std::uint32_t version)
{
    auto* self = static_cast<OverlayRegistry*>(data);
    if (std::strcmp(interface, wl_output_interface.name) == 0) {
        static const wl_output_listener listener = {
            &ignoreGeometry, &ignoreMode, &OverlayRegistry::onOutputDone, &OverlayRegistry::onOutputScale,
            &ignoreText,     &ignoreText};
        auto output = std::make_unique<Output>();
        // Removal events carry only this number, so it is kept to find the output again.
        output->name = name;
        // Binding above the announced version is a protocol error, hence the minimum: an offer of
        // 4 binds 3, an offer of 2 binds 2.
        output->proxy.reset(static_cast<wl_output*>(
            wl_registry_bind(registry, name, &wl_output_interface, std::min(version, kOutputVersion))));
        wl_output_add_listener(output->proxy.get(), &listener, self);
        self->m_outputs.push_back(std::move(output));
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->m_seat) {
        static const wl_seat_listener listener = {&OverlayRegistry::onCapabilities, &OverlayRegistry::onSeatName};
        self->m_seatName = name;
        self->m_seatVersion = std::min(version, kSeatVersion);
        self->m_seat.reset(
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, self->m_seatVersion)));
        wl_seat_add_listener(self->m_seat.get(), &listener, self);
    }
}

void OverlayRegistry::onGlobalRemove(void* data, wl_registry*, std::uint32_t name)
{
    auto* self = static_cast<OverlayRegistry*>(data);
    const auto gone = std::find_if(self->m_outputs.begin(), self->m_outputs.end(),
                                   [name](const auto& output) { return output->name == name; });
    if (gone != self->m_outputs.end()) {
        releaseOutput((*gone)->proxy.release());
        // Erased before the signal, so that listeners asking for this output's scale already get
        // 0.
        self->m_outputs.erase(gone);
        emit self->outputsChanged();
    } else if (name == self->m_seatName && self->m_seat) {
        qCInfo(lcOverlayRegistry) << "The seat went away";
        self->m_seat.reset();
        self->m_seatName = 0;
        // Cleared before the signal: hasPointer must be false by then, so that LayerShellSurface
        // drops its pointer input.
        self->m_capabilities = 0;
        emit self->pointerCapabilityChanged();
    }
}

// The new bits replace the old set, but only a change of the pointer bit is signalled; a keyboard
// coming or going is not.
void OverlayRegistry::onCapabilities(void* data, wl_seat*, std::uint32_t capabilities)
{
    auto* self = static_cast<OverlayRegistry*>(data);
    const bool hadPointer = self->hasPointer();
    self->m_capabilities = capabilities;
    if (hadPointer != self->hasPointer())
        emit self->pointerCapabilityChanged();
}

void OverlayRegistry::onSeatName(void*, wl_seat*, const char*) {}

// A factor of 2 sets pendingScale to 2 while scaleOf still reports the old value, until
// onOutputDone copies it over.
void OverlayRegistry::onOutputScale(void* data, wl_output* output, std::int32_t factor)
{
    if (Output* known = static_cast<OverlayRegistry*>(data)->outputFor(output))
        known->pendingScale = std::max(1, factor);
}

void OverlayRegistry::onOutputDone(void* data, wl_output* output)
{
    auto* self = static_cast<OverlayRegistry*>(data);
    Output* known = self->outputFor(output);
    // A batch that leaves the scale as it was, such as a mode change, emits nothing.
    if (known && known->scale != known->pendingScale) {
        known->scale = known->pendingScale;
        emit self->outputsChanged();
    }
}

} // namespace dictra::wayland
