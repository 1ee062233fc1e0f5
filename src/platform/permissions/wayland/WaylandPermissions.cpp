// SPDX-License-Identifier: MIT
#include "platform/permissions/wayland/WaylandPermissions.h"

#include "platform/injection/portal/RemoteDesktopInjector.h"
#include "platform/keyevents/shortcut/ShortcutKeyEventSource.h"

#include <QCoreApplication>
#include <QLoggingCategory>

// Works out what a Wayland session can offer from the backends chosen at startup, corrected by
// what two of them report later. The shortcut source and the remote desktop injector are optional
// and are asked afresh on each call, so the answers can change while the program runs.
// missingFeatures() turns the gaps into sentences for the user, and requestKeyboardAccess() writes
// the same sentences to the log. Microphone and settings calls go to an inner DesktopPermissions,
// built with key access unavailable.
Q_LOGGING_CATEGORY(lcWaylandPermissions, "dictra.permissions.wayland")

namespace dictra {

WaylandPermissions::WaylandPermissions(PermissionsSetup setup, BackendChoice choice, QString compositor,
                                       bool qtOnWayland, const ShortcutKeyEventSource* shortcuts,
                                       const RemoteDesktopInjector* remoteDesktop)
    : m_desktop(std::move(setup), DesktopPermissions::KeyAccess::unavailable), m_choice(std::move(choice)),
      m_compositor(std::move(compositor)), m_qtOnWayland(qtOnWayland), m_shortcuts(shortcuts),
      m_remoteDesktop(remoteDesktop)
{}

bool WaylandPermissions::hotkeyNeedsBinding() const
{
    // When there is a shortcut source, its current state decides and the chosen keys backend is
    // not looked at: a binding is needed only once the source has fallen back. Without a source,
    // the choice itself answers.
    if (m_shortcuts)
        return m_shortcuts->state() == ShortcutKeyEventSource::State::fellBack;
    return m_choice.keys == KeysBackend::compositorBinding;
}

bool WaylandPermissions::keyboardAccessGranted() const
{
    // Goes by the chosen paste backend alone. A refusal that comes later from the remote desktop
    // does not change this result; it shows up in missingFeatures().
    return m_choice.paste != PasteBackend::none;
}

void WaylandPermissions::requestKeyboardAccess()
{
    // Wayland has no prompt to grant global keys or keystrokes: say what is missing instead.
    if (hotkeyNeedsBinding())
        qCInfo(lcWaylandPermissions).noquote()
            << "Wayland: the hotkey comes from a key binding of"
            << (m_compositor.isEmpty() ? "the compositor" : m_compositor)
            << "running 'dictradesk start' on press and 'dictradesk stop' on release";
    for (const QString& missing : missingFeatures())
        qCWarning(lcWaylandPermissions).noquote() << missing;
}

QStringList WaylandPermissions::missingFeatures() const
{
    QStringList missing;
    // The source words its own problem, so the text is passed on as it is; an empty one means
    // nothing to report.
    if (m_shortcuts && !m_shortcuts->problem().isEmpty())
        missing << m_shortcuts->problem();
    // Only a final no counts. In any other state, or without an injector, nothing is added, so a
    // user who has yet to answer is not told that pasting failed.
    const bool declined = m_remoteDesktop && (m_remoteDesktop->state() == RemoteDesktopInjector::State::refused ||
                                              m_remoteDesktop->state() == RemoteDesktopInjector::State::unavailable);
    if (declined)
        missing << QCoreApplication::translate(
            "WaylandPermissions", "The desktop did not let DictraDesk type for you (remote control declined or not "
                                  "offered): the text is put on the clipboard, paste it yourself with Ctrl+V. "
                                  "Restart DictraDesk to be asked again.");
    if (m_choice.paste == PasteBackend::none)
        missing << QCoreApplication::translate(
            "WaylandPermissions", "This compositor offers no virtual keyboard, so DictraDesk cannot paste for you: "
                                  "the text is put on the clipboard, paste it yourself with Ctrl+V.");
    // Qt on XWayland (GNOME) sets the X11 clipboard, which XWayland hands on to Wayland apps.
    if (m_choice.clipboard != ClipboardBackend::dataControl && m_qtOnWayland)
        missing << QCoreApplication::translate(
            "WaylandPermissions", "This compositor does not let background apps set the clipboard (no data-control "
                                  "protocol): copy the text from DictraDesk's history instead.");
    // Reported only when Qt is a Wayland client, like the clipboard gap above; on XWayland neither
    // sentence appears, whatever the backend.
    if (m_choice.pill != PillBackend::layerShell && m_qtOnWayland)
        missing << QCoreApplication::translate(
            "WaylandPermissions", "This compositor offers no overlay layer (layer-shell): the pill is an ordinary "
                                  "window, which the compositor may tile or focus.");
    return missing;
}

QString WaylandPermissions::detectCompositor()
{
    // The variables that belong to one compositor are tested before the general desktop name, so
    // they win when both are set.
    if (!qEnvironmentVariableIsEmpty("SWAYSOCK"))
        return QStringLiteral("sway");
    if (!qEnvironmentVariableIsEmpty("HYPRLAND_INSTANCE_SIGNATURE"))
        return QStringLiteral("Hyprland");
    // The variable may hold a list separated by colons, of which the first entry is taken:
    // "ubuntu:GNOME" gives "ubuntu". Unset, it gives an empty string.
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP").section(QLatin1Char(':'), 0, 0);
}

} // namespace dictra
