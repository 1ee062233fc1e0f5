#pragma once

#include "platform/BackendChoice.h"
#include "platform/permissions/Permissions.h"
#include "platform/permissions/x11/DesktopPermissions.h"

namespace dictra {

// The permissions on a Wayland desktop. Global keys are not observed at all: the compositor runs
// `dictradesk start` / `stop` from a key binding the user adds once. "Accessibility" holds when
// the compositor lets DictraDesk paste (virtual-keyboard protocol). Microphone and settings
// behave as on any Linux desktop.
class WaylandPermissions final : public Permissions {
public:
    // qtOnWayland: Qt itself runs as a Wayland client (not on XWayland).
    WaylandPermissions(std::function<bool()> microphoneCheck, BackendChoice choice, QString compositor,
                       bool qtOnWayland);

    bool microphoneAuthorized() const override { return m_desktop.microphoneAuthorized(); }
    bool accessibilityTrusted() const override;
    void requestAccessibility() override;
    void openMicrophoneSettings() override { m_desktop.openMicrophoneSettings(); }
    void openAccessibilitySettings() override { m_desktop.openAccessibilitySettings(); }

    bool hotkeyNeedsBinding() const override { return m_choice.keys == KeysBackend::compositorBinding; }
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
};

} // namespace dictra
