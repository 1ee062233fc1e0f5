// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace dictra {

class KeyChord;

// What the permission backends are told by the application: whether the microphone may be
// recorded (the audio recorder's check) and the help page the settings links fall back to.
struct PermissionsSetup {
    std::function<bool()> microphoneCheck;
    QString helpPageUrl;
};

// The two permissions DictraDesk needs from the desktop.
class Permissions {
public:
    virtual ~Permissions() = default;

    // The microphone may be recorded: the audio server is reachable and offers an input.
    virtual bool microphoneAuthorized() const = 0;
    // "Accessibility": global keys may be observed and keystrokes posted.
    virtual bool keyboardAccessGranted() const = 0;
    // Asks the desktop to grant accessibility, where it has such a prompt.
    virtual void requestKeyboardAccess() = 0;
    // Opens the desktop's settings for each permission (or the project's help page).
    virtual void openMicrophoneSettings() = 0;
    virtual void openKeyboardAccessSettings() = 0;

    // Whether the hotkey reaches DictraDesk through a key binding of the compositor that runs
    // `dictradesk start` / `dictradesk stop` (Wayland), rather than being observed by DictraDesk.
    virtual bool hotkeyNeedsBinding() const { return false; }
    // The compositor's name for instructions ("sway", "Hyprland"); empty when not known.
    virtual QString compositorName() const { return {}; }
    // What this desktop lacks, one sentence each telling the user what happens and what to do.
    virtual QStringList missingFeatures() const { return {}; }

    // Why the hotkey's way on this desktop (the key source, or the compositor's binding) cannot
    // bind chord, one sentence; empty when it can. Set by the platform factory.
    void setHotkeyCheck(std::function<QString(const KeyChord&)> check) { m_hotkeyCheck = std::move(check); }
    QString hotkeyRefusal(const KeyChord& chord) const { return m_hotkeyCheck ? m_hotkeyCheck(chord) : QString(); }

private:
    std::function<QString(const KeyChord&)> m_hotkeyCheck;
};

} // namespace dictra
