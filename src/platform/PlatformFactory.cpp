#include "platform/PlatformFactory.h"

#include "platform/UnavailableBackends.h"
#include "platform/clipboard/qt/QtClipboard.h"
#include "platform/clipboard/wayland/DataControlClipboard.h"
#include "platform/injection/wayland/VirtualKeyboardInjector.h"
#include "platform/injection/x11/XTestInjector.h"
#include "platform/keyevents/x11/X11KeyEventSource.h"
#include "platform/notifications/dbus/DbusNotifier.h"
#include "platform/permissions/wayland/WaylandPermissions.h"
#include "platform/permissions/x11/DesktopPermissions.h"
#include "platform/secrets/keychain/KeychainSecretStore.h"

#include <QGuiApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFactory, "dictra.platform.factory", QtInfoMsg)

namespace dictra {

PlatformServices createPlatformServices(std::function<bool()> microphoneCheck)
{
    PlatformServices services;
    SessionProbe probe;
    probe.qtPlatform = QGuiApplication::platformName();
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        services.wayland = std::make_unique<wayland::WaylandConnection>();
        probe.waylandSession = services.wayland->isValid();
        for (const wayland::Global& global : services.wayland->globals())
            probe.waylandGlobals << global.interface;
        if (!probe.waylandSession)
            services.wayland.reset();
    }
    services.choice = chooseBackends(probe, BackendOverrides::fromEnvironment());
    for (const QString& problem : services.choice.problems)
        qCWarning(lcFactory).noquote() << problem;
    qCInfo(lcFactory).noquote() << "Desktop backends on" << probe.qtPlatform
                                << (probe.waylandSession ? "(Wayland session):" : ":") << services.choice.describe();

    const QString platform = probe.qtPlatform;
    switch (services.choice.keys) {
    case KeysBackend::x11:
        services.keyEvents = std::make_unique<X11KeyEventSource>();
        break;
    case KeysBackend::compositorBinding:
    case KeysBackend::none:
        services.keyEvents = std::make_unique<UnavailableKeyEventSource>(platform);
        break;
    }

    switch (services.choice.paste) {
    case PasteBackend::xtest:
        services.injector = std::make_unique<XTestInjector>();
        break;
    case PasteBackend::virtualKeyboard:
        if (services.wayland) {
            services.injector = std::make_unique<VirtualKeyboardInjector>(*services.wayland);
            break;
        }
        [[fallthrough]];
    case PasteBackend::none:
        services.injector = std::make_unique<UnavailableKeystrokeInjector>(platform);
        break;
    }

    if (services.choice.clipboard == ClipboardBackend::dataControl && services.wayland)
        services.clipboard = std::make_unique<DataControlClipboard>(*services.wayland);
    else
        services.clipboard = std::make_unique<QtClipboard>();
    services.secrets = std::make_unique<KeychainSecretStore>();
    services.notifier =
        std::make_unique<DbusNotifier>(QGuiApplication::applicationDisplayName(), QGuiApplication::desktopFileName());

    if (probe.waylandSession) {
        services.permissions = std::make_unique<WaylandPermissions>(std::move(microphoneCheck), services.choice,
                                                                    WaylandPermissions::detectCompositor(),
                                                                    platform == QLatin1String("wayland"));
    } else if (services.choice.keys == KeysBackend::x11) {
        services.permissions = std::make_unique<DesktopPermissions>(std::move(microphoneCheck));
    } else {
        // No X11 connection of Qt's own (offscreen): global keys and posted keystrokes are not
        // available here, even if an X server happens to be reachable.
        services.permissions = std::make_unique<DesktopPermissions>(std::move(microphoneCheck), [] { return false; });
    }
    return services;
}

} // namespace dictra
