// SPDX-License-Identifier: MIT
#pragma once

#include "platform/BackendChoice.h"
#include "platform/permissions/Permissions.h"
#include "platform/permissions/x11/DesktopPermissions.h"

namespace dictra {

class RemoteDesktopInjector;
class ShortcutKeyEventSource;

// The permissions on a Wayland desktop. Global keys are not observed at all: the desktop's
// shortcut service (portal, kglobalaccel) reports the hotkey, or the compositor runs
// `dictradesk start` / `stop` from a key binding the user adds once. "Accessibility" holds when
// the compositor lets DictraDesk paste (virtual-keyboard, fake input, the RemoteDesktop portal).
// Microphone and settings behave as on any Linux desktop.
class WaylandPermissions final : public Permissions {
public:
    // qtOnWayland: Qt itself runs as a Wayland client (not on XWayland). shortcuts and
    // remoteDesktop, when given, are the backends whose answers come later (a shortcut bound or
    // refused, a keyboard granted or declined); they must outlive this object.
    WaylandPermissions(PermissionsSetup setup, BackendChoice choice, QString compositor, bool qtOnWayland,
                       const ShortcutKeyEventSource* shortcuts = nullptr,
                       const RemoteDesktopInjector* remoteDesktop = nullptr);

    bool microphoneAuthorized() const override { return m_desktop.microphoneAuthorized(); }
    bool keyboardAccessGranted() const override;
    void requestKeyboardAccess() override;
    void openMicrophoneSettings() override { m_desktop.openMicrophoneSettings(); }
    void openKeyboardAccessSettings() override { m_desktop.openKeyboardAccessSettings(); }

    bool hotkeyNeedsBinding() const override;
    QString compositorName() const override { return m_compositor; }
    QStringList missingFeatures() const override;

    // The compositor of this session, from what it exports ("sway", "Hyprland"), else the
    // desktop's own name (XDG_CURRENT_DESKTOP), else empty.
    static QString detectCompositor();

private:
    DesktopPermissions m_desktop;
    BackendChoice m_choice;
    QString m_compositor;
    bool m_qtOnWayland;
    const ShortcutKeyEventSource* m_shortcuts;
    const RemoteDesktopInjector* m_remoteDesktop;
};

} // namespace dictra
