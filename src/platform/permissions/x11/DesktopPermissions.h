// SPDX-License-Identifier: MIT
#pragma once

#include "platform/permissions/Permissions.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace dictra {

// The two permissions on an X11 desktop. X11 has no per-application grant for global keys:
// "accessibility" holds when the X server offers XInput2 (to observe keys) and XTest (to post
// the paste keystroke). The microphone check is the audio recorder's.
class DesktopPermissions final : public Permissions {
public:
    // Where global keys and posted keystrokes come from: the X server of the DISPLAY variable,
    // or nowhere (a session without an X11 connection of Qt's own).
    enum class KeyAccess { xServer, unavailable };

    explicit DesktopPermissions(PermissionsSetup setup, KeyAccess keyAccess = KeyAccess::xServer);

    bool microphoneAuthorized() const override;
    bool keyboardAccessGranted() const override;
    void requestKeyboardAccess() override;
    // Starts the desktop's sound settings when one is installed, else opens the help page.
    void openMicrophoneSettings() override;
    void openKeyboardAccessSettings() override;

    // A sound-settings program and its fixed arguments.
    struct SettingsCommand {
        QString program;
        QStringList arguments;
    };
    // Candidates in order of preference for the desktop named by XDG_CURRENT_DESKTOP.
    static std::vector<SettingsCommand> soundSettingsCandidates(const QString& currentDesktop);

private:
    PermissionsSetup m_setup;
    KeyAccess m_keyAccess;
};

} // namespace dictra
