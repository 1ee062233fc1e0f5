#include "platform/BackendChoice.h"

#include <QtGlobal>
#include <array>
#include <utility>

namespace dictra {
namespace {

template <typename Enum> using NameTable = std::array<std::pair<Enum, const char*>, 3>;

constexpr NameTable<KeysBackend> kKeysNames = {
    {{KeysBackend::x11, "x11"}, {KeysBackend::compositorBinding, "binding"}, {KeysBackend::none, "none"}}};
constexpr NameTable<PasteBackend> kPasteNames = {{{PasteBackend::xtest, "xtest"},
                                                  {PasteBackend::virtualKeyboard, "virtual-keyboard"},
                                                  {PasteBackend::none, "none"}}};
constexpr std::array<std::pair<ClipboardBackend, const char*>, 2> kClipboardNames = {
    {{ClipboardBackend::qt, "qt"}, {ClipboardBackend::dataControl, "data-control"}}};
constexpr std::array<std::pair<PillBackend, const char*>, 2> kPillNames = {
    {{PillBackend::window, "window"}, {PillBackend::layerShell, "layer-shell"}}};

template <typename Enum, size_t N> QString nameOf(const std::array<std::pair<Enum, const char*>, N>& table, Enum value)
{
    for (const auto& [entry, name] : table) {
        if (entry == value)
            return QString::fromLatin1(name);
    }
    return {};
}

// Applies one override: a known name replaces the choice, an unknown one is reported.
template <typename Enum, size_t N>
void applyOverride(const std::array<std::pair<Enum, const char*>, N>& table, const char* variable,
                   const QString& wanted, Enum& choice, QStringList& problems)
{
    if (wanted.isEmpty())
        return;
    for (const auto& [entry, name] : table) {
        if (wanted == QLatin1String(name)) {
            choice = entry;
            return;
        }
    }
    QStringList known;
    for (const auto& entry : table)
        known << QString::fromLatin1(entry.second);
    problems << QStringLiteral("%1=%2 names no backend (one of: %3); ignored")
                    .arg(QLatin1String(variable), wanted, known.join(QStringLiteral(", ")));
}

} // namespace

BackendOverrides BackendOverrides::fromEnvironment()
{
    return {qEnvironmentVariable("DICTRADESK_BACKEND_KEYS"), qEnvironmentVariable("DICTRADESK_BACKEND_PASTE"),
            qEnvironmentVariable("DICTRADESK_BACKEND_CLIPBOARD"), qEnvironmentVariable("DICTRADESK_BACKEND_PILL")};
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

QByteArray chooseQtPlatform(const QByteArray& forced, bool waylandDisplay, bool x11Display, const QString& desktop)
{
    if (!forced.isEmpty())
        return forced;
    if (waylandDisplay) {
        const bool gnome = desktop.split(QLatin1Char(':')).contains(QLatin1String("GNOME"), Qt::CaseInsensitive);
        return gnome && x11Display ? QByteArrayLiteral("xcb") : QByteArrayLiteral("wayland");
    }
    return x11Display ? QByteArrayLiteral("xcb") : QByteArray();
}

QString BackendChoice::describe() const
{
    return QStringLiteral("keys=%1 paste=%2 clipboard=%3 pill=%4")
        .arg(backendName(keys), backendName(paste), backendName(clipboard), backendName(pill));
}

BackendChoice chooseBackends(const SessionProbe& session, const BackendOverrides& overrides)
{
    BackendChoice choice;
    const bool xcb = session.qtPlatform == QLatin1String("xcb");
    const auto offers = [&session](const char* interface) {
        return session.waylandGlobals.contains(QLatin1String(interface));
    };

    if (session.waylandSession) {
        // Native Wayland apps are out of reach of XInput2 and XTest, even when Qt itself runs on
        // XWayland: the hotkey comes from a compositor key binding and the paste from the
        // virtual-keyboard protocol.
        choice.keys = KeysBackend::compositorBinding;
        choice.paste = offers("zwp_virtual_keyboard_manager_v1") ? PasteBackend::virtualKeyboard : PasteBackend::none;
        choice.clipboard = offers("ext_data_control_manager_v1") || offers("zwlr_data_control_manager_v1")
                               ? ClipboardBackend::dataControl
                               : ClipboardBackend::qt;
        choice.pill = !xcb && offers("zwlr_layer_shell_v1") ? PillBackend::layerShell : PillBackend::window;
    } else if (xcb) {
        choice.keys = KeysBackend::x11;
        choice.paste = PasteBackend::xtest;
    }

    applyOverride(kKeysNames, "DICTRADESK_BACKEND_KEYS", overrides.keys, choice.keys, choice.problems);
    applyOverride(kPasteNames, "DICTRADESK_BACKEND_PASTE", overrides.paste, choice.paste, choice.problems);
    applyOverride(kClipboardNames, "DICTRADESK_BACKEND_CLIPBOARD", overrides.clipboard, choice.clipboard,
                  choice.problems);
    applyOverride(kPillNames, "DICTRADESK_BACKEND_PILL", overrides.pill, choice.pill, choice.problems);
    return choice;
}

} // namespace dictra
