// SPDX-License-Identifier: MIT
#pragma once

#include "platform/BackendChoice.h"
#include "platform/appearance/ColorSchemeSource.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/focus/FocusSource.h"
#include "platform/injection/KeystrokeInjector.h"
#include "platform/keyevents/KeyEventSource.h"
#include "platform/notifications/Notifier.h"
#include "platform/permissions/Permissions.h"
#include "platform/secrets/SecretStore.h"
#include "platform/wayland/WaylandConnection.h"

#include <memory>

namespace dictra {

class ShortcutKeyEventSource;
namespace portal {
class RestoreTokenStore;
}

// The desktop backends of one process, owned by the application.
struct PlatformServices {
    // Declared first so that it outlives every backend that uses it.
    std::unique_ptr<wayland::WaylandConnection> wayland;
    BackendChoice choice;
    std::unique_ptr<KeyEventSource> keyEvents;
    // keyEvents when the desktop's shortcut services give the hotkey (it binds the chord it is
    // given); null otherwise.
    ShortcutKeyEventSource* shortcuts = nullptr;
    std::unique_ptr<KeystrokeInjector> injector;
    std::unique_ptr<Clipboard> clipboard;
    std::unique_ptr<SecretStore> secrets;
    std::unique_ptr<Permissions> permissions;
    std::unique_ptr<Notifier> notifier;
    std::unique_ptr<ColorSchemeSource> colorScheme;
    std::unique_ptr<FocusSource> focus;
};

// Probes what the session offers (Qt's platform; on a Wayland session the compositor's globals
// through a connection of our own), chooses a backend per capability (chooseBackends, with the
// DICTRADESK_BACKEND_* overrides), logs the choice and builds the backends. busServices are the
// desktop services on the session bus, as SessionBusProbe found them; only a Wayland session's
// choice depends on them. X11 sessions get the X11 key source, XTest injector and desktop
// permissions as always. The permissions get setup (the recorder's microphone check, the help
// page); a portal's restore token is kept in restoreTokens (may be null). Needs a QGuiApplication.
PlatformServices createPlatformServices(PermissionsSetup setup, const QStringList& busServices,
                                        portal::RestoreTokenStore* restoreTokens = nullptr);

} // namespace dictra
