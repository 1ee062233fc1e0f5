// SPDX-License-Identifier: MIT
#include "platform/focus/wlroots/ForeignToplevelFocus.h"

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <QLoggingCategory>
#include <algorithm>
#include <wayland-client.h>

// Follows the compositor's toplevel windows and answers from memory which application has the
// focus. The manager announces each toplevel as a handle, which gets its own entry and listener.
// Changes to the app_id and the activated state are first held as pending and take effect together
// when the done event arrives. A counter shared by all entries numbers the activations, so that
// the latest wins if several are activated. An entry goes when its toplevel closes, and all of
// them go when the manager reports that it is finished.
Q_LOGGING_CATEGORY(lcFocusWlr, "dictra.focus.wlroots", QtInfoMsg)

namespace dictra {

// The handle's events; a listener must name every event of the version bound.
struct ForeignToplevelEvents {
    using Toplevel = ForeignToplevelFocus::Toplevel;
    // Valid only for handle events, whose user data is the Toplevel; the manager's events carry
    // the ForeignToplevelFocus instead.
    static Toplevel* of(void* data) { return static_cast<Toplevel*>(data); }

    static void title(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
    // Held back until done(), so focusedApplication() does not see a half-applied update.
    static void appId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId)
    {
        of(data)->pendingAppId = QString::fromUtf8(appId);
    }
    static void outputEnter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void outputLeave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    // Each event brings the full list of states, so a list without the activated entry, or an
    // empty one, means the window is not activated. The size is in bytes: 8 bytes are two entries.
    static void state(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states)
    {
        bool activated = false;
        const auto* entry = static_cast<const std::uint32_t*>(states->data);
        for (size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i)
            activated = activated || entry[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
        of(data)->pendingActivated = activated;
    }
    static void done(void* data, zwlr_foreign_toplevel_handle_v1*)
    {
        Toplevel* toplevel = of(data);
        // Compared before the current values are overwritten below, so only the change from
        // inactive to activated takes a new number. A done event that follows a mere title change
        // leaves the order alone.
        if (toplevel->pendingActivated && !toplevel->activated)
            toplevel->activatedAt = ++toplevel->owner->m_activations;
        toplevel->appId = toplevel->pendingAppId;
        toplevel->activated = toplevel->pendingActivated;
    }
    // The Toplevel behind data is freed here and must not be touched afterwards.
    static void closed(void* data, zwlr_foreign_toplevel_handle_v1*) { of(data)->owner->forget(of(data)); }
    static void parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

    // Matched to the protocol's events by position. title and appId have the same signature, so
    // swapping them would compile and store titles as application names.
    static constexpr zwlr_foreign_toplevel_handle_v1_listener kListener = {title, appId, outputEnter, outputLeave,
                                                                           state, done,  closed,      parent};
};

ForeignToplevelFocus::ForeignToplevelFocus(wayland::WaylandConnection& connection) : m_connection(connection)
{
    // Static because the proxy keeps the pointer to the listener rather than a copy of it.
    static const zwlr_foreign_toplevel_manager_v1_listener listener = {&ForeignToplevelFocus::onToplevel,
                                                                       &ForeignToplevelFocus::onFinished};
    if (!m_connection.isValid())
        return;
    // Version 3 is the ceiling because the handle listener names the events up to that version,
    // parent being the one it added. A higher number needs more handlers.
    m_manager = reinterpret_cast<zwlr_foreign_toplevel_manager_v1*>(
        m_connection.bind(&zwlr_foreign_toplevel_manager_v1_interface, 3));
    if (!m_manager) {
        qCInfo(lcFocusWlr) << "The compositor offers no toplevel manager: the focused application is not known";
        return;
    }
    zwlr_foreign_toplevel_manager_v1_add_listener(m_manager, &listener, this);
    m_connection.flush();
}

ForeignToplevelFocus::~ForeignToplevelFocus()
{
    // The entries do not destroy their handles themselves, so it is done here, before the manager
    // goes.
    for (const auto& toplevel : m_toplevels)
        zwlr_foreign_toplevel_handle_v1_destroy(toplevel->handle);
    // Null when the bind failed or onFinished() has already destroyed the manager; a second
    // destroy would act on a freed proxy.
    if (m_manager) {
        zwlr_foreign_toplevel_manager_v1_stop(m_manager);
        zwlr_foreign_toplevel_manager_v1_destroy(m_manager);
    }
    if (m_connection.isValid())
        m_connection.flush();
}

QStringList ForeignToplevelFocus::focusedApplication()
{
    // A broken connection hears of no change any more: what it last said may be stale.
    if (!m_connection.isValid())
        return {};
    // While focus moves, both windows may be marked activated for a moment. With numbers 4 and 5
    // the window holding 5 is chosen, and if it has no app_id the answer is empty.
    const Toplevel* focused = nullptr;
    for (const auto& toplevel : m_toplevels) {
        if (toplevel->activated && (!focused || toplevel->activatedAt > focused->activatedAt))
            focused = toplevel.get();
    }
    if (!focused || focused->appId.isEmpty())
        return {};
    return {focused->appId};
}

// The handle arrives ready-made with the event, so no request is sent and no flush is needed. The
// listener is attached before this returns, in time for the events that describe the toplevel.
void ForeignToplevelFocus::onToplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                                      zwlr_foreign_toplevel_handle_v1* handle)
{
    auto* self = static_cast<ForeignToplevelFocus*>(data);
    // Allocated on its own so that the address given to the listener stays the same when the
    // vector grows.
    auto toplevel = std::make_unique<Toplevel>();
    toplevel->owner = self;
    toplevel->handle = handle;
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &ForeignToplevelEvents::kListener, toplevel.get());
    self->m_toplevels.push_back(std::move(toplevel));
}

void ForeignToplevelFocus::onFinished(void* data, zwlr_foreign_toplevel_manager_v1*)
{
    // The compositor sends nothing more: what is known goes stale, so nothing is told from now on.
    auto* self = static_cast<ForeignToplevelFocus*>(data);
    qCInfo(lcFocusWlr) << "The compositor stopped reporting its toplevels";
    zwlr_foreign_toplevel_manager_v1_destroy(self->m_manager);
    // Tells the destructor that there is no manager left to stop or destroy.
    self->m_manager = nullptr;
    for (const auto& toplevel : self->m_toplevels)
        zwlr_foreign_toplevel_handle_v1_destroy(toplevel->handle);
    // Cleared after the handles are destroyed, so no listener can be called with a freed entry,
    // and the destructor finds none to destroy again.
    self->m_toplevels.clear();
}

void ForeignToplevelFocus::forget(Toplevel* toplevel)
{
    const auto found = std::find_if(m_toplevels.begin(), m_toplevels.end(),
                                    [toplevel](const auto& entry) { return entry.get() == toplevel; });
    if (found == m_toplevels.end())
        return;
    // The handle is read through toplevel, which the erase below frees, so the order matters.
    zwlr_foreign_toplevel_handle_v1_destroy(toplevel->handle);
    m_toplevels.erase(found);
}

} // namespace dictra
