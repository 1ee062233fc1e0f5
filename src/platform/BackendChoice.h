// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

namespace dictra {

// Which backend serves each desktop capability. Chosen from what the session offers (Qt's
// platform, the Wayland compositor's globals, the services on the session bus), never from the
// desktop's name alone.
enum class KeysBackend { x11, compositorBinding, none, portal, kglobalaccel };
enum class PasteBackend { xtest, virtualKeyboard, none, fakeInput, remoteDesktop };
enum class ClipboardBackend { qt, dataControl };
enum class PillBackend { window, layerShell };
// Who names the focused application: X11's WM_CLASS, a wlroots compositor's toplevel list,
// KWin's window management, or nobody (GNOME on Wayland).
enum class FocusBackend { x11, foreignToplevel, plasmaWindows, none };

// What the running session offers, as probed at start.
struct SessionProbe {
    QString qtPlatform;           // QGuiApplication::platformName(): "xcb", "wayland", "offscreen", ...
    bool waylandSession = false;  // a Wayland compositor answered on WAYLAND_DISPLAY
    QStringList waylandGlobals;   // the interfaces it announced
    QStringList busServices = {}; // the desktop services on the session bus (kPortalService, ...)
};

// The session bus services that offer global shortcuts and simulated keys.
inline constexpr auto kPortalService = "org.freedesktop.portal.Desktop";
inline constexpr auto kGlobalAccelService = "org.kde.kglobalaccel";

// Backends forced through the environment (for tests and bug reports):
// DICTRADESK_BACKEND_KEYS=x11|binding|none|portal|kglobalaccel,
// DICTRADESK_BACKEND_PASTE=xtest|virtual-keyboard|none|fake-input|remote-desktop,
// DICTRADESK_BACKEND_CLIPBOARD=qt|data-control, DICTRADESK_BACKEND_PILL=window|layer-shell,
// DICTRADESK_BACKEND_FOCUS=x11|foreign-toplevel|plasma-windows|none.
struct BackendOverrides {
    QString keys;
    QString paste;
    QString clipboard;
    QString pill;
    QString focus = {};

    static BackendOverrides fromEnvironment();
};

struct BackendChoice {
    KeysBackend keys = KeysBackend::none;
    // Where keys is a desktop shortcut service (portal, kglobalaccel): the ones to try after it,
    // in order, when it binds nothing. A key binding of the compositor always comes last.
    QList<KeysBackend> keysFallbacks;
    PasteBackend paste = PasteBackend::none;
    ClipboardBackend clipboard = ClipboardBackend::qt;
    PillBackend pill = PillBackend::window;
    FocusBackend focus = FocusBackend::none;
    QStringList problems; // override values that name no backend

    // "keys=binding paste=virtual-keyboard clipboard=data-control pill=layer-shell"; fallbacks
    // follow the first keys backend: "keys=portal>kglobalaccel>binding"
    QString describe() const;
};

BackendChoice chooseBackends(const SessionProbe& session, const BackendOverrides& overrides = {});

// The Qt platform plugin for this session: QT_QPA_PLATFORM when set (forced); on a Wayland
// session the native "wayland" platform, except on GNOME, which has no overlay layer for the
// pill, so its windows go through XWayland ("xcb") when an X display exists; on X11 "xcb".
QByteArray chooseQtPlatform(const QByteArray& forced, bool waylandDisplay, bool x11Display, const QString& desktop);

QString backendName(KeysBackend backend);
QString backendName(PasteBackend backend);
QString backendName(ClipboardBackend backend);
QString backendName(PillBackend backend);
QString backendName(FocusBackend backend);

} // namespace dictra
