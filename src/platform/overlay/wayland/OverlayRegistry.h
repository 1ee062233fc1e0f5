// SPDX-License-Identifier: MIT
#pragma once

#include "platform/overlay/wayland/OverlayProxies.h"

#include <QObject>
#include <cstdint>
#include <memory>
#include <vector>

namespace dictra::wayland {

// A registry of the overlay's own on a shared connection: every wl_output with its integer
// scale, and a wl_seat of its own whose capabilities it follows (the connection's seat is left
// to the backends that listen to it). Events arrive through the connection's event loop.
class OverlayRegistry final : public QObject {
    Q_OBJECT

public:
    explicit OverlayRegistry(WaylandConnection& connection, QObject* parent = nullptr);
    ~OverlayRegistry() override;

    wl_seat* seat() const { return m_seat.get(); }
    std::uint32_t seatVersion() const { return m_seatVersion; }
    bool hasPointer() const { return m_capabilities & WL_SEAT_CAPABILITY_POINTER; }
    // The scale the compositor announced for that output; 0 when the output is not one of ours.
    int scaleOf(const wl_output* output) const;

signals:
    // The seat gained or lost its pointer.
    void pointerCapabilityChanged();
    // An output came, went or changed its scale.
    void outputsChanged();

private:
    struct Output {
        std::uint32_t name = 0;
        overlay::OutputProxy proxy;
        int scale = 1;
        int pendingScale = 1;
    };

    static void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                         std::uint32_t version);
    static void onGlobalRemove(void* data, wl_registry* registry, std::uint32_t name);
    static void onCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities);
    static void onSeatName(void* data, wl_seat* seat, const char* name);
    static void onOutputScale(void* data, wl_output* output, std::int32_t factor);
    static void onOutputDone(void* data, wl_output* output);

    Output* outputFor(const wl_output* output);

    overlay::RegistryProxy m_registry;
    overlay::SeatProxy m_seat;
    std::uint32_t m_seatName = 0;
    std::uint32_t m_seatVersion = 0;
    std::uint32_t m_capabilities = 0;
    std::vector<std::unique_ptr<Output>> m_outputs;
};

} // namespace dictra::wayland
