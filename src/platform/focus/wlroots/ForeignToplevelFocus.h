// SPDX-License-Identifier: MIT
#pragma once

#include "platform/focus/FocusSource.h"
#include "platform/wayland/WaylandConnection.h"

#include <QString>
#include <memory>
#include <vector>

struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;

namespace dictra {

// The app_id of the activated toplevel, as a wlroots compositor (sway, Hyprland, labwc, ...)
// reports it through wlr-foreign-toplevel-management. The compositor tells every change of a
// window's app_id and state as it happens; they are read with the connection's other events, so
// that the answer at a key press is the compositor's last word, without a round trip. Main
// thread only (the thread of the connection).
class ForeignToplevelFocus final : public FocusSource {
public:
    explicit ForeignToplevelFocus(wayland::WaylandConnection& connection);
    ~ForeignToplevelFocus() override;

    ForeignToplevelFocus(const ForeignToplevelFocus&) = delete;
    ForeignToplevelFocus& operator=(const ForeignToplevelFocus&) = delete;

    // False when the compositor offers no toplevel manager or stopped sending.
    bool canTell() const override { return m_manager != nullptr; }
    QStringList focusedApplication() override;

    // One toplevel as last reported (its state applies at each "done" event).
    struct Toplevel {
        ForeignToplevelFocus* owner = nullptr;
        zwlr_foreign_toplevel_handle_v1* handle = nullptr;
        QString appId;
        bool activated = false;
        QString pendingAppId;
        bool pendingActivated = false;
        quint64 activatedAt = 0; // the order of activations, for two windows reported active
    };

private:
    static void onToplevel(void* data, zwlr_foreign_toplevel_manager_v1* manager,
                           zwlr_foreign_toplevel_handle_v1* handle);
    static void onFinished(void* data, zwlr_foreign_toplevel_manager_v1* manager);
    void forget(Toplevel* toplevel);

    friend struct ForeignToplevelEvents;

    wayland::WaylandConnection& m_connection;
    zwlr_foreign_toplevel_manager_v1* m_manager = nullptr;
    std::vector<std::unique_ptr<Toplevel>> m_toplevels;
    quint64 m_activations = 0;
};

} // namespace dictra
