// SPDX-License-Identifier: MIT
#pragma once

#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <cstdint>

namespace dictra::wayland {

// The two data-control protocols are the same messages under two names: ext-data-control (the
// standard one, newer compositors) and wlr-data-control (wlroots and KDE before it). These tables
// let one implementation speak either.
struct ExtDataControl {
    using Manager = ext_data_control_manager_v1;
    using Device = ext_data_control_device_v1;
    using Source = ext_data_control_source_v1;
    using Offer = ext_data_control_offer_v1;
    using DeviceListener = ext_data_control_device_v1_listener;
    using SourceListener = ext_data_control_source_v1_listener;
    using OfferListener = ext_data_control_offer_v1_listener;

    // This descriptor carries the interface name and version that a registry global is matched and
    // bound by, so it must belong to the same protocol as the functions below.
    static constexpr const wl_interface* managerInterface = &ext_data_control_manager_v1_interface;
    // Version 1 of the ext protocol already includes the primary selection, which wlr-data-control
    // gained only in its version 2.
    static constexpr std::uint32_t maxVersion = 1;

    // Each of these sends the destroy request and frees the client's proxy, so the pointer must
    // not be used afterwards.
    static constexpr auto destroyManager = ext_data_control_manager_v1_destroy;
    static constexpr auto destroyDevice = ext_data_control_device_v1_destroy;
    static constexpr auto destroySource = ext_data_control_source_v1_destroy;
    static constexpr auto destroyOffer = ext_data_control_offer_v1_destroy;

    static constexpr auto getDevice = ext_data_control_manager_v1_get_data_device;
    static constexpr auto createSource = ext_data_control_manager_v1_create_data_source;
    // Takes a source that has not been set before, since reusing one is a protocol error; a null
    // source clears the selection.
    static constexpr auto setSelection = ext_data_control_device_v1_set_selection;
    // Called once per mime type, and before the source goes to setSelection: offering a type later
    // is a protocol error.
    static constexpr auto offerType = ext_data_control_source_v1_offer;
    static constexpr auto receive = ext_data_control_offer_v1_receive;

    // A proxy takes one listener, and libwayland keeps the pointer to it rather than a copy, so
    // the listener struct must outlive the proxy.
    static constexpr auto addDeviceListener = ext_data_control_device_v1_add_listener;
    static constexpr auto addSourceListener = ext_data_control_source_v1_add_listener;
    static constexpr auto addOfferListener = ext_data_control_offer_v1_add_listener;
};

// Keeps the same member names as ExtDataControl, so that code written against one table compiles
// against the other. A member that shared code needs has to be added to both.
struct WlrDataControl {
    using Manager = zwlr_data_control_manager_v1;
    using Device = zwlr_data_control_device_v1;
    using Source = zwlr_data_control_source_v1;
    using Offer = zwlr_data_control_offer_v1;
    using DeviceListener = zwlr_data_control_device_v1_listener;
    using SourceListener = zwlr_data_control_source_v1_listener;
    using OfferListener = zwlr_data_control_offer_v1_listener;

    static constexpr const wl_interface* managerInterface = &zwlr_data_control_manager_v1_interface;
    // Binding above version 1 brings the primary selection event, so a DeviceListener used at
    // version 2 needs a handler for it.
    static constexpr std::uint32_t maxVersion = 2;

    static constexpr auto destroyManager = zwlr_data_control_manager_v1_destroy;
    static constexpr auto destroyDevice = zwlr_data_control_device_v1_destroy;
    static constexpr auto destroySource = zwlr_data_control_source_v1_destroy;
    static constexpr auto destroyOffer = zwlr_data_control_offer_v1_destroy;

    static constexpr auto getDevice = zwlr_data_control_manager_v1_get_data_device;
    static constexpr auto createSource = zwlr_data_control_manager_v1_create_data_source;
    static constexpr auto setSelection = zwlr_data_control_device_v1_set_selection;
    static constexpr auto offerType = zwlr_data_control_source_v1_offer;
    static constexpr auto receive = zwlr_data_control_offer_v1_receive;

    static constexpr auto addDeviceListener = zwlr_data_control_device_v1_add_listener;
    static constexpr auto addSourceListener = zwlr_data_control_source_v1_add_listener;
    // The compositor names an offer's types right after introducing the offer, so this listener
    // has to be attached while the device's data_offer event is being handled.
    static constexpr auto addOfferListener = zwlr_data_control_offer_v1_add_listener;
};

} // namespace dictra::wayland
