// SPDX-License-Identifier: MIT
#pragma once

#include "platform/focus/FocusSource.h"
#include "platform/wayland/WaylandConnection.h"

#include <QString>
#include <memory>
#include <vector>

struct org_kde_plasma_window_management;
struct org_kde_plasma_window;

namespace dictra {

// The app_id of the active window, as KWin reports it through org_kde_plasma_window_management.
// KWin offers the interface only to programs whose desktop entry lists it in
// X-KDE-Wayland-Interfaces (DictraDesk's does, beside fake input). Every window's app_id and
// state are read with the connection's other events as KWin sends them, so the answer at a key
// press needs no round trip. Main thread only (the thread of the connection).
class PlasmaWindowFocus final : public FocusSource {
public:
    explicit PlasmaWindowFocus(wayland::WaylandConnection& connection);
    ~PlasmaWindowFocus() override;

    PlasmaWindowFocus(const PlasmaWindowFocus&) = delete;
    PlasmaWindowFocus& operator=(const PlasmaWindowFocus&) = delete;

    // False when KWin does not offer the interface to this program.
    bool canTell() const override { return m_management != nullptr; }
    QStringList focusedApplication() override;

    struct Window {
        PlasmaWindowFocus* owner = nullptr;
        org_kde_plasma_window* proxy = nullptr;
        QString appId;
        bool active = false;
        quint64 activatedAt = 0; // the order of activations, for two windows reported active
    };

private:
    void track(org_kde_plasma_window* proxy);
    void forget(Window* window);

    friend struct PlasmaWindowEvents;

    wayland::WaylandConnection& m_connection;
    org_kde_plasma_window_management* m_management = nullptr;
    std::uint32_t m_version = 0;
    std::vector<std::unique_ptr<Window>> m_windows;
    quint64 m_activations = 0;
};

} // namespace dictra
