#pragma once

#include "platform/permissions/Permissions.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace dictra {

// The two permissions on an X11 desktop. X11 has no per-application grant for global keys:
// "accessibility" holds when the X server offers XInput2 (to observe keys) and XTest (to post
// the paste keystroke). The microphone check is the audio recorder's.
class DesktopPermissions final : public Permissions {
public:
    // accessibilityCheck empty: ask the X server of the DISPLAY variable.
    explicit DesktopPermissions(std::function<bool()> microphoneCheck, std::function<bool()> accessibilityCheck = {});

    bool microphoneAuthorized() const override;
    bool accessibilityTrusted() const override;
    void requestAccessibility() override;
    // Starts the desktop's sound settings when one is installed, else opens the help page.
    void openMicrophoneSettings() override;
    void openAccessibilitySettings() override;

    // A sound-settings program and its fixed arguments.
    struct SettingsCommand {
        QString program;
        QStringList arguments;
    };
    // Candidates in order of preference for the desktop named by XDG_CURRENT_DESKTOP.
    static std::vector<SettingsCommand> soundSettingsCandidates(const QString& currentDesktop);

private:
    std::function<bool()> m_microphoneCheck;
    std::function<bool()> m_accessibilityCheck;
};

} // namespace dictra
