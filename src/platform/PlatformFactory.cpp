#include "platform/PlatformFactory.h"

#include "platform/UnavailableBackends.h"
#include "platform/clipboard/qt/QtClipboard.h"
#include "platform/secrets/keychain/KeychainSecretStore.h"

#include <QGuiApplication>

#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
#define DICTRA_HAVE_X11 1
#include "platform/injection/x11/XTestInjector.h"
#include "platform/keyevents/x11/X11KeyEventSource.h"
#include "platform/permissions/x11/DesktopPermissions.h"
#endif

namespace dictra {

PlatformServices createPlatformServices(std::function<bool()> microphoneCheck)
{
    const QString platform = QGuiApplication::platformName();
    PlatformServices services;
    services.clipboard = std::make_unique<QtClipboard>();
    services.secrets = std::make_unique<KeychainSecretStore>();

#ifdef DICTRA_HAVE_X11
    if (platform == QLatin1String("xcb")) {
        services.keyEvents = std::make_unique<X11KeyEventSource>();
        services.injector = std::make_unique<XTestInjector>();
        services.permissions = std::make_unique<DesktopPermissions>(std::move(microphoneCheck));
        return services;
    }
    // No X11 connection of Qt's own (offscreen, Wayland): global keys and posted keystrokes are
    // not available here, even if an X server happens to be reachable.
    services.permissions = std::make_unique<DesktopPermissions>(std::move(microphoneCheck), [] { return false; });
#else
#error "No desktop backends for this operating system yet"
#endif
    services.keyEvents = std::make_unique<UnavailableKeyEventSource>(platform);
    services.injector = std::make_unique<UnavailableKeystrokeInjector>(platform);
    return services;
}

} // namespace dictra
