// SPDX-License-Identifier: MIT
#include "platform/BackendChoice.h"

#include <QtGlobal>
#include <array>
#include <utility>

namespace dictra {
namespace {

// Picks one backend per desktop capability in two passes: defaults from what the session offers,
// then overrides laid on top. chooseBackends works from its arguments alone; the environment is
// read separately, in fromEnvironment. The name tables serve both directions, text to enum value
// in applyOverride and value to text in nameOf, so an override takes the same words that the log
// prints. An override is checked against its table but not against the session, so a choice can
// name a backend the session cannot serve, and whoever builds the backends has to handle that.
constexpr std::array<std::pair<KeysBackend, const char*>, 5> kKeysNames = {
    {{KeysBackend::x11, "x11"},
     {KeysBackend::compositorBinding, "binding"},
     {KeysBackend::none, "none"},
     {KeysBackend::portal, "portal"},
     {KeysBackend::kglobalaccel, "kglobalaccel"}}};
constexpr std::array<std::pair<PasteBackend, const char*>, 5> kPasteNames = {
    {{PasteBackend::xtest, "xtest"},
     {PasteBackend::virtualKeyboard, "virtual-keyboard"},
     {PasteBackend::none, "none"},
     {PasteBackend::fakeInput, "fake-input"},
     {PasteBackend::remoteDesktop, "remote-desktop"}}};
constexpr std::array<std::pair<ClipboardBackend, const char*>, 2> kClipboardNames = {
    {{ClipboardBackend::qt, "qt"}, {ClipboardBackend::dataControl, "data-control"}}};
constexpr std::array<std::pair<PillBackend, const char*>, 2> kPillNames = {
    {{PillBackend::window, "window"}, {PillBackend::layerShell, "layer-shell"}}};
constexpr std::array<std::pair<FocusBackend, const char*>, 4> kFocusNames = {
    {{FocusBackend::x11, "x11"},
     {FocusBackend::foreignToplevel, "foreign-toplevel"},
     {FocusBackend::plasmaWindows, "plasma-windows"},
     {FocusBackend::none, "none"}}};

template <typename Enum, size_t N> QString nameOf(const std::array<std::pair<Enum, const char*>, N>& table, Enum value)
{
    for (const auto& [entry, name] : table) {
        if (entry == value)
            return QString::fromLatin1(name);
    }
    // A value without a row gives a null string instead of an error. A new enum value therefore
    // needs a row in its table too, or the log shows no name for it and no override can select it.
    return {};
}

// Applies one override: a known name replaces the choice, an unknown one is reported.
template <typename Enum, size_t N>
void applyOverride(const std::array<std::pair<Enum, const char*>, N>& table, const char* variable,
                   const QString& wanted, Enum& choice, QStringList& problems)
{
    // An unset variable and one set to nothing look the same here: the default stays and no
    // problem is recorded.
    if (wanted.isEmpty())
        return;
    for (const auto& [entry, name] : table) {
        // The match is exact and case-sensitive, so "Portal" is reported as unknown while "portal"
        // is accepted.
        if (wanted == QLatin1String(name)) {
            choice = entry;
            return;
        }
    }
    QStringList known;
    for (const auto& entry : table)
        known << QString::fromLatin1(entry.second);
    // The choice is left as it was. DICTRADESK_BACKEND_PILL=foo yields
    // "DICTRADESK_BACKEND_PILL=foo names no backend (one of: window, layer-shell); ignored".
    // Passing all three values in one arg() call keeps a "%3" typed by the user from being
    // substituted.
    problems << QStringLiteral("%1=%2 names no backend (one of: %3); ignored")
                    .arg(QLatin1String(variable), wanted, known.join(QStringLiteral(", ")));
}

} // namespace

BackendOverrides BackendOverrides::fromEnvironment()
{
    // Filled by position in the order the fields are declared. All of them are QString, so a
    // swapped pair would still compile.
    return {qEnvironmentVariable("DICTRADESK_BACKEND_KEYS"), qEnvironmentVariable("DICTRADESK_BACKEND_PASTE"),
            qEnvironmentVariable("DICTRADESK_BACKEND_CLIPBOARD"), qEnvironmentVariable("DICTRADESK_BACKEND_PILL"),
            qEnvironmentVariable("DICTRADESK_BACKEND_FOCUS")};
}

QString backendName(KeysBackend backend)
{
    return nameOf(kKeysNames, backend);
}
QString backendName(PasteBackend backend)
{
    return nameOf(kPasteNames, backend);
}
QString backendName(ClipboardBackend backend)
{
    return nameOf(kClipboardNames, backend);
}
QString backendName(PillBackend backend)
{
    return nameOf(kPillNames, backend);
}
QString backendName(FocusBackend backend)
{
    return nameOf(kFocusNames, backend);
}

QByteArray chooseQtPlatform(const QByteArray& forced, bool waylandDisplay, bool x11Display, const QString& desktop)
{
    if (!forced.isEmpty())
        return forced;
    if (waylandDisplay) {
        // The desktop name is a colon-separated list and whole entries are compared:
        // "ubuntu:GNOME" matches, a longer word that merely contains GNOME does not.
        const bool gnome = desktop.split(QLatin1Char(':')).contains(QLatin1String("GNOME"), Qt::CaseInsensitive);
        return gnome && x11Display ? QByteArrayLiteral("xcb") : QByteArrayLiteral("wayland");
    }
    // With neither display the result is empty, which names no platform at all.
    return x11Display ? QByteArrayLiteral("xcb") : QByteArray();
}

QString BackendChoice::describe() const
{
    QString keysText = backendName(keys);
    for (const KeysBackend fallback : keysFallbacks)
        keysText += QLatin1Char('>') + backendName(fallback);
    return QStringLiteral("keys=%1 paste=%2 clipboard=%3 pill=%4")
        .arg(keysText, backendName(paste), backendName(clipboard), backendName(pill));
}

BackendChoice chooseBackends(const SessionProbe& session, const BackendOverrides& overrides)
{
    BackendChoice choice;
    // This can be true together with waylandSession, when Qt runs on XWayland. The Wayland branch
    // is tested first, so such a session does not get the X11 backends by default.
    const bool xcb = session.qtPlatform == QLatin1String("xcb");
    const auto offers = [&session](const char* interface) {
        return session.waylandGlobals.contains(QLatin1String(interface));
    };

    const auto onBus = [&session](const char* service) { return session.busServices.contains(QLatin1String(service)); };

    if (session.waylandSession) {
        // Native Wayland apps are out of reach of XInput2 and XTest, even when Qt itself runs on
        // XWayland. The hotkey comes from the desktop's shortcut service where there is one (the
        // GlobalShortcuts portal, else KDE's kglobalaccel), each falling back to the next when it
        // binds nothing, and last from a key binding of the compositor. The paste goes through the
        // virtual-keyboard protocol (wlroots), KWin's fake input, or the RemoteDesktop portal.
        QList<KeysBackend> keys;
        if (onBus(kPortalService))
            keys << KeysBackend::portal;
        if (onBus(kGlobalAccelService))
            keys << KeysBackend::kglobalaccel;
        // Appended unconditionally, so takeFirst() below always has an element. With both services
        // on the bus, keys becomes portal and the fallbacks kglobalaccel, then compositorBinding;
        // with neither, keys is compositorBinding and the fallbacks are empty.
        keys << KeysBackend::compositorBinding;
        choice.keys = keys.takeFirst();
        choice.keysFallbacks = keys;
        if (offers("zwp_virtual_keyboard_manager_v1"))
            choice.paste = PasteBackend::virtualKeyboard;
        else if (offers("org_kde_kwin_fake_input"))
            choice.paste = PasteBackend::fakeInput;
        else if (onBus(kPortalService))
            choice.paste = PasteBackend::remoteDesktop;
        else
            choice.paste = PasteBackend::none;
        choice.clipboard = offers("ext_data_control_manager_v1") || offers("zwlr_data_control_manager_v1")
                               ? ClipboardBackend::dataControl
                               : ClipboardBackend::qt;
        // A layer-shell surface has to belong to a Wayland client. Under xcb Qt's windows are X11
        // windows, so the pill stays an ordinary window even if the compositor offers the
        // protocol.
        choice.pill = !xcb && offers("zwlr_layer_shell_v1") ? PillBackend::layerShell : PillBackend::window;
        // KWin announces its window management only to programs its desktop entry grants it to.
        // XWayland's WM_CLASS would name X11 programs alone, so it is never asked here.
        if (offers("zwlr_foreign_toplevel_manager_v1"))
            choice.focus = FocusBackend::foreignToplevel;
        else if (offers("org_kde_plasma_window_management"))
            choice.focus = FocusBackend::plasmaWindows;
    } else if (xcb) {
        choice.keys = KeysBackend::x11;
        choice.paste = PasteBackend::xtest;
        choice.focus = FocusBackend::x11;
    }

    // Kept to tell whether the override changed anything. Forcing the backend that was already
    // chosen, or giving an unknown name, leaves the fallbacks built above in place.
    const KeysBackend chosenKeys = choice.keys;
    applyOverride(kKeysNames, "DICTRADESK_BACKEND_KEYS", overrides.keys, choice.keys, choice.problems);
    if (choice.keys != chosenKeys) {
        // A forced shortcut service is the only one tried; the key binding still follows it.
        choice.keysFallbacks.clear();
        if (choice.keys == KeysBackend::portal || choice.keys == KeysBackend::kglobalaccel)
            choice.keysFallbacks << KeysBackend::compositorBinding;
    }
    applyOverride(kPasteNames, "DICTRADESK_BACKEND_PASTE", overrides.paste, choice.paste, choice.problems);
    applyOverride(kClipboardNames, "DICTRADESK_BACKEND_CLIPBOARD", overrides.clipboard, choice.clipboard,
                  choice.problems);
    applyOverride(kPillNames, "DICTRADESK_BACKEND_PILL", overrides.pill, choice.pill, choice.problems);
    applyOverride(kFocusNames, "DICTRADESK_BACKEND_FOCUS", overrides.focus, choice.focus, choice.problems);
    return choice;
}

} // namespace dictra
