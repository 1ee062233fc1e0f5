// SPDX-License-Identifier: MIT
#include "platform/focus/kde/PlasmaWindowFocus.h"

#include "plasma-window-management-client-protocol.h"

#include <QLoggingCategory>
#include <algorithm>

// Keeps a record of each window KWin announces and answers from those records which application
// has the focus. The constructor binds the window management interface and registers a listener;
// each announced window then gets its own proxy, listener and Window entry. Events update the
// entry's app_id and active flag until the window is unmapped and its entry is dropped. A counter
// shared by all windows numbers the activations, so that focusedApplication() can choose the
// latest when several are marked active. Without a valid connection or the interface, no window is
// tracked and the answer is empty.
Q_LOGGING_CATEGORY(lcFocusKde, "dictra.focus.kde", QtInfoMsg)

namespace dictra {
namespace {

// The highest version whose events the listeners below know.
constexpr std::uint32_t kMaxVersion = 16;

} // namespace

// The listeners of both interfaces; each names every event of the highest version bound.
struct PlasmaWindowEvents {
    using Window = PlasmaWindowFocus::Window;
    // The user data differs by listener: window events carry the Window, management events the
    // PlasmaWindowFocus. The casts are unchecked, so of() belongs in the former and owner() in the
    // latter.
    static Window* of(void* data) { return static_cast<Window*>(data); }
    static PlasmaWindowFocus* owner(void* data) { return static_cast<PlasmaWindowFocus*>(data); }

    // org_kde_plasma_window_management
    static void showDesktopChanged(void*, org_kde_plasma_window_management*, uint32_t) {}
    static void window(void* data, org_kde_plasma_window_management* management, uint32_t id)
    {
        // Before version 13 windows are named by this id alone; later ones by their uuid.
        if (owner(data)->m_version < ORG_KDE_PLASMA_WINDOW_MANAGEMENT_WINDOW_WITH_UUID_SINCE_VERSION)
            owner(data)->track(org_kde_plasma_window_management_get_window(management, id));
    }
    static void stackingOrderChanged(void*, org_kde_plasma_window_management*, wl_array*) {}
    static void stackingOrderUuidChanged(void*, org_kde_plasma_window_management*, const char*) {}
    // The counterpart of window() for version 13 and up; the numeric id is ignored here. Version
    // 12 takes the other path, so a window is tracked through one of the two handlers.
    static void windowWithUuid(void* data, org_kde_plasma_window_management* management, uint32_t, const char* uuid)
    {
        owner(data)->track(org_kde_plasma_window_management_get_window_by_uuid(management, uuid));
    }

    // org_kde_plasma_window
    static void titleChanged(void*, org_kde_plasma_window*, const char*) {}
    static void appIdChanged(void* data, org_kde_plasma_window*, const char* appId)
    {
        of(data)->appId = QString::fromUtf8(appId);
    }
    // The flags hold the whole state, so a cleared active bit means the window lost the focus. The
    // number is taken only on the change from inactive to active: a window that is already active
    // and, say, gets maximized keeps its place in the order.
    static void stateChanged(void* data, org_kde_plasma_window*, uint32_t flags)
    {
        Window* window = of(data);
        const bool active = (flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE) != 0;
        if (active && !window->active)
            window->activatedAt = ++window->owner->m_activations;
        window->active = active;
    }
    // The empty handlers are needed: libwayland aborts the program when an event arrives for which
    // the listener has a null entry.
    static void virtualDesktopChanged(void*, org_kde_plasma_window*, int32_t) {}
    static void themedIconNameChanged(void*, org_kde_plasma_window*, const char*) {}
    // forget() frees the Window behind data, so nothing may use it after this call.
    static void unmapped(void* data, org_kde_plasma_window*) { of(data)->owner->forget(of(data)); }
    static void initialState(void*, org_kde_plasma_window*) {}
    static void parentWindow(void*, org_kde_plasma_window*, org_kde_plasma_window*) {}
    static void geometry(void*, org_kde_plasma_window*, int32_t, int32_t, uint32_t, uint32_t) {}
    static void iconChanged(void*, org_kde_plasma_window*) {}
    static void pidChanged(void*, org_kde_plasma_window*, uint32_t) {}
    static void virtualDesktopEntered(void*, org_kde_plasma_window*, const char*) {}
    static void virtualDesktopLeft(void*, org_kde_plasma_window*, const char*) {}
    static void applicationMenu(void*, org_kde_plasma_window*, const char*, const char*) {}
    static void activityEntered(void*, org_kde_plasma_window*, const char*) {}
    static void activityLeft(void*, org_kde_plasma_window*, const char*) {}
    static void resourceNameChanged(void*, org_kde_plasma_window*, const char*) {}

    // Entries are matched to events by position, in the order the protocol declares them. Raising
    // kMaxVersion means adding a handler for each event the newer versions bring.
    static constexpr org_kde_plasma_window_management_listener kManagement = {
        showDesktopChanged, window, stackingOrderChanged, stackingOrderUuidChanged, windowWithUuid};
    // Several handlers share a signature, titleChanged and appIdChanged among them, so swapping
    // two of those would compile and quietly store the wrong text.
    static constexpr org_kde_plasma_window_listener kWindow = {titleChanged,
                                                               appIdChanged,
                                                               stateChanged,
                                                               virtualDesktopChanged,
                                                               themedIconNameChanged,
                                                               unmapped,
                                                               initialState,
                                                               parentWindow,
                                                               geometry,
                                                               iconChanged,
                                                               pidChanged,
                                                               virtualDesktopEntered,
                                                               virtualDesktopLeft,
                                                               applicationMenu,
                                                               activityEntered,
                                                               activityLeft,
                                                               resourceNameChanged};
};

PlasmaWindowFocus::PlasmaWindowFocus(wayland::WaylandConnection& connection) : m_connection(connection)
{
    if (!m_connection.isValid())
        return;
    // Asked for with the same ceiling as the bind below, and set before any event can be handled,
    // because window() decides by it which announcements to follow.
    m_version = m_connection.boundVersion(&org_kde_plasma_window_management_interface, kMaxVersion);
    m_management = reinterpret_cast<org_kde_plasma_window_management*>(
        m_connection.bind(&org_kde_plasma_window_management_interface, kMaxVersion));
    // With m_management left null, canTell() reports false and the window list stays empty.
    if (!m_management) {
        qCInfo(lcFocusKde) << "KWin offers no window management to DictraDesk: the focused application is not "
                              "known (its desktop entry grants it)";
        return;
    }
    org_kde_plasma_window_management_add_listener(m_management, &PlasmaWindowEvents::kManagement, this);
    m_connection.flush();
}

// The window proxies are destroyed by hand, as a Window does not destroy its own. This happens
// while the entries still exist, so no listener is left pointing at freed memory. The connection
// is held by reference and must outlive this object.
PlasmaWindowFocus::~PlasmaWindowFocus()
{
    for (const auto& window : m_windows)
        org_kde_plasma_window_destroy(window->proxy);
    if (m_management)
        org_kde_plasma_window_management_destroy(m_management);
    if (m_connection.isValid())
        m_connection.flush();
}

QStringList PlasmaWindowFocus::focusedApplication()
{
    // A broken connection hears of no change any more: what it last said may be stale.
    if (!m_connection.isValid())
        return {};
    // Two windows can be active at once when the new one is reported before the old one is
    // cleared. If A was activated as number 1 and B as number 2, B is chosen; once B is inactive
    // its number no longer matters.
    const Window* focused = nullptr;
    for (const auto& window : m_windows) {
        if (window->active && (!focused || window->activatedAt > focused->activatedAt))
            focused = window.get();
    }
    // An active window without an app_id gives an empty answer; no other active window is tried in
    // its place.
    if (!focused || focused->appId.isEmpty())
        return {};
    return {focused->appId};
}

void PlasmaWindowFocus::track(org_kde_plasma_window* proxy)
{
    if (!proxy)
        return;
    // The listener keeps this address as its user data, so the Window is allocated on its own:
    // when the vector grows, the pointers move but the Window does not.
    auto window = std::make_unique<Window>();
    window->owner = this;
    window->proxy = proxy;
    org_kde_plasma_window_add_listener(proxy, &PlasmaWindowEvents::kWindow, window.get());
    m_windows.push_back(std::move(window));
    // The request that created the proxy sits in the client's buffer until it is flushed, and KWin
    // describes the window only after receiving it.
    m_connection.flush();
}

void PlasmaWindowFocus::forget(Window* window)
{
    const auto found =
        std::find_if(m_windows.begin(), m_windows.end(), [window](const auto& entry) { return entry.get() == window; });
    if (found == m_windows.end())
        return;
    // The proxy goes before the entry, because erasing frees the Window that window points to.
    org_kde_plasma_window_destroy(window->proxy);
    m_windows.erase(found);
}

} // namespace dictra
