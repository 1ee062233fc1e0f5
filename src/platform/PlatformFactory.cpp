// SPDX-License-Identifier: MIT
#include "platform/PlatformFactory.h"

#include "core/hotkey/CompositorBinding.h"
#include "platform/PlatformLog.h"
#include "platform/UnavailableBackends.h"
#include "platform/appearance/portal/PortalColorScheme.h"
#include "platform/clipboard/qt/QtClipboard.h"
#include "platform/clipboard/wayland/DataControlClipboard.h"
#include "platform/focus/kde/PlasmaWindowFocus.h"
#include "platform/focus/wlroots/ForeignToplevelFocus.h"
#include "platform/focus/x11/X11FocusSource.h"
#include "platform/injection/kde/FakeInputInjector.h"
#include "platform/injection/portal/RemoteDesktopInjector.h"
#include "platform/injection/wayland/VirtualKeyboardInjector.h"
#include "platform/injection/x11/XTestInjector.h"
#include "platform/keyevents/kde/KGlobalAccelShortcut.h"
#include "platform/keyevents/portal/PortalGlobalShortcut.h"
#include "platform/keyevents/shortcut/ShortcutKeyEventSource.h"
#include "platform/keyevents/x11/X11KeyEventSource.h"
#include "platform/notifications/dbus/DbusNotifier.h"
#include "platform/permissions/wayland/WaylandPermissions.h"
#include "platform/permissions/x11/DesktopPermissions.h"
#include "platform/secrets/keychain/KeychainSecretStore.h"

#include <QGuiApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPlatform, "dictra.platform", QtInfoMsg)

namespace dictra {
namespace {

std::unique_ptr<GlobalShortcut> makeShortcutService(KeysBackend backend)
{
    if (backend == KeysBackend::portal)
        return std::make_unique<PortalGlobalShortcut>();
    if (backend == KeysBackend::kglobalaccel)
        return std::make_unique<KGlobalAccelShortcut>();
    // Null tells the caller that this backend is no desktop service. compositorBinding ends up
    // here, since the compositor does the binding and there is nothing to construct.
    return nullptr;
}

std::unique_ptr<FocusSource> makeFocusSource(FocusBackend backend, wayland::WaylandConnection* wayland)
{
    switch (backend) {
    case FocusBackend::x11:
        return std::make_unique<X11FocusSource>();
    case FocusBackend::foreignToplevel:
        if (wayland)
            return std::make_unique<ForeignToplevelFocus>(*wayland);
        break;
    case FocusBackend::plasmaWindows:
        if (wayland)
            return std::make_unique<PlasmaWindowFocus>(*wayland);
        break;
    case FocusBackend::none:
        break;
    }
    // Reached for none, and also when a Wayland focus backend was forced without a connection. The
    // caller gets an object either way, never null.
    return std::make_unique<NoFocusSource>();
}

} // namespace

PlatformServices createPlatformServices(PermissionsSetup setup, const QStringList& busServices,
                                        portal::RestoreTokenStore* restoreTokens)
{
    PlatformServices services;
    SessionProbe probe;
    probe.qtPlatform = QGuiApplication::platformName();
    // Tried whatever platform Qt itself uses, so a program running on XWayland is still recognised
    // as being in a Wayland session.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        services.wayland = std::make_unique<wayland::WaylandConnection>();
        probe.waylandSession = services.wayland->isValid();
        for (const wayland::Global& global : services.wayland->globals())
            probe.waylandGlobals << global.interface;
        // Dropping a dead connection lets the later null checks on services.wayland stand for
        // "there is a live Wayland session".
        if (!probe.waylandSession)
            services.wayland.reset();
    }
    if (probe.waylandSession)
        probe.busServices = busServices;
    services.choice = chooseBackends(probe, BackendOverrides::fromEnvironment());
    for (const QString& problem : services.choice.problems)
        qCWarning(lcPlatform).noquote() << problem;
    qCInfo(lcPlatform).noquote() << "Desktop backends on" << probe.qtPlatform
                                 << (probe.waylandSession ? "(Wayland session):" : ":") << services.choice.describe();

    const QString platform = probe.qtPlatform;
    // Typed, non-owning view of the key source, for the signal and the permissions below. It stays
    // null unless a desktop shortcut service was chosen.
    ShortcutKeyEventSource* shortcuts = nullptr;
    switch (services.choice.keys) {
    case KeysBackend::x11:
        services.keyEvents = std::make_unique<X11KeyEventSource>();
        break;
    case KeysBackend::portal:
    case KeysBackend::kglobalaccel: {
        std::vector<std::unique_ptr<GlobalShortcut>> chain;
        chain.push_back(makeShortcutService(services.choice.keys));
        // Fallbacks that are no service are skipped: portal>kglobalaccel>binding gives a chain of
        // two, portal then kglobalaccel. The last step, the compositor's binding, is announced by
        // fellBackToBinding instead.
        for (const KeysBackend fallback : services.choice.keysFallbacks) {
            if (auto service = makeShortcutService(fallback))
                chain.push_back(std::move(service));
        }
        auto source = std::make_unique<ShortcutKeyEventSource>(std::move(chain));
        // Taken before the move below, which leaves source empty.
        shortcuts = source.get();
        services.shortcuts = shortcuts;
        services.keyEvents = std::move(source);
        break;
    }
    // Neither has a key source to run in this process. The difference between them still reaches
    // WaylandPermissions through services.choice.
    case KeysBackend::compositorBinding:
    case KeysBackend::none:
        services.keyEvents = std::make_unique<UnavailableKeyEventSource>(platform);
        break;
    }

    RemoteDesktopInjector* remoteDesktop = nullptr;
    switch (services.choice.paste) {
    case PasteBackend::xtest:
        services.injector = std::make_unique<XTestInjector>();
        break;
    case PasteBackend::virtualKeyboard:
        // By default this backend is chosen only with a live connection, so the check matters when
        // an override forces it elsewhere, for example on plain X11. The keystroke injector is
        // then the unavailable one.
        if (services.wayland) {
            services.injector = std::make_unique<VirtualKeyboardInjector>(*services.wayland);
            break;
        }
        services.injector = std::make_unique<UnavailableKeystrokeInjector>(platform);
        break;
    case PasteBackend::fakeInput:
        if (services.wayland) {
            services.injector = std::make_unique<FakeInputInjector>(*services.wayland);
            break;
        }
        services.injector = std::make_unique<UnavailableKeystrokeInjector>(platform);
        break;
    case PasteBackend::remoteDesktop: {
        auto injector = std::make_unique<RemoteDesktopInjector>(restoreTokens);
        remoteDesktop = injector.get();
        services.injector = std::move(injector);
        break;
    }
    case PasteBackend::none:
        services.injector = std::make_unique<UnavailableKeystrokeInjector>(platform);
        break;
    }

    // Forcing data-control without a Wayland connection ends at Qt's clipboard, while the logged
    // choice still says data-control.
    if (services.choice.clipboard == ClipboardBackend::dataControl && services.wayland)
        services.clipboard = std::make_unique<DataControlClipboard>(*services.wayland);
    else
        services.clipboard = std::make_unique<QtClipboard>();
    services.secrets = std::make_unique<KeychainSecretStore>();
    services.notifier =
        std::make_unique<DbusNotifier>(QGuiApplication::applicationDisplayName(), QGuiApplication::desktopFileName());
    services.colorScheme = std::make_unique<PortalColorScheme>();
    services.focus = makeFocusSource(services.choice.focus, services.wayland.get());
    qCInfo(lcPlatform).noquote() << "Focused application named by:" << backendName(services.choice.focus);

    // What comes later is told as it comes: a hotkey no desktop service bound, a keyboard the
    // user declined.
    Notifier* notifier = services.notifier.get();
    if (shortcuts) {
        // The sender is also the context object, so the connection ends with it. The lambda holds
        // the notifier's own address and not a reference to services, because that local struct is
        // returned by value.
        QObject::connect(
            shortcuts, &ShortcutKeyEventSource::fellBackToBinding, shortcuts, [notifier](const QString& reason) {
                notifier->notify(QCoreApplication::translate("PlatformFactory", "DictraDesk needs a step from you"),
                                 reason);
            });
    }
    if (remoteDesktop) {
        QObject::connect(remoteDesktop, &RemoteDesktopInjector::stateChanged, remoteDesktop, [notifier, remoteDesktop] {
            // stateChanged also reports other transitions; only a refusal is worth a message to
            // the user.
            if (remoteDesktop->state() == RemoteDesktopInjector::State::refused)
                notifier->notify(QCoreApplication::translate("PlatformFactory", "DictraDesk cannot paste for you"),
                                 QCoreApplication::translate("PlatformFactory",
                                                             "Remote control of the keyboard was declined: the "
                                                             "text stays on the clipboard, paste it with Ctrl+V."));
        });
    }

    // Tested before the key backend, so a session on XWayland gets the Wayland permissions too.
    // setup is moved in exactly one of the three branches. services.choice already includes the
    // overrides, so the permissions work from the backends in force and not from the defaults.
    if (probe.waylandSession) {
        services.permissions = std::make_unique<WaylandPermissions>(
            std::move(setup), services.choice, WaylandPermissions::detectCompositor(),
            platform == QLatin1String("wayland"), shortcuts, remoteDesktop);
    } else if (services.choice.keys == KeysBackend::x11) {
        services.permissions = std::make_unique<DesktopPermissions>(std::move(setup));
    } else {
        // No X11 connection of Qt's own (offscreen): global keys and posted keystrokes are not
        // available here, even if an X server happens to be reachable.
        services.permissions =
            std::make_unique<DesktopPermissions>(std::move(setup), DesktopPermissions::KeyAccess::unavailable);
    }
    // What the settings say of a chord before it is saved: the compositor's binding lines where
    // the compositor binds the hotkey, else the key source's own answer.
    Permissions* permissions = services.permissions.get();
    KeyEventSource* keys = services.keyEvents.get();
    // Installed last because it needs both the permissions and the key source. It captures plain
    // pointers to them, which stay valid when services is moved to the caller, but the check must
    // not be called after either object is gone.
    services.permissions->setHotkeyCheck([permissions, keys](const KeyChord& chord) {
        if (permissions->hotkeyNeedsBinding()) {
            // Only the outcome counts here: the generated lines are thrown away, success gives an
            // empty text and failure gives the reason. hotkeyNeedsBinding() is asked on each call,
            // so the answer follows the state at that moment.
            const auto lines = hotkey::compositorBindingLines(chord, permissions->compositorName(), QString());
            return lines ? QString() : lines.error();
        }
        return keys->refusal(chord);
    });
    return services;
}

} // namespace dictra
