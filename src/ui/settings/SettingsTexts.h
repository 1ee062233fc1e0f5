#pragma once

#include "core/Preferences.h"
#include "core/hotkey/HotkeyType.h"
#include "core/output/OutputDispatcher.h"

#include <QString>

// Texts shared by the settings window and the dashboard's settings tab.
namespace dictra::settingstext {

inline QString keyPlaceholder()
{
    return prefs::apiKeyPrefix() + QStringLiteral("...");
}

inline QString keyringNote()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("Your API key is stored securely in the macOS Keychain");
#else
    return QStringLiteral("Your API key is stored securely in the system keyring");
#endif
}

// Shown next to the key field when the secure store refused the key.
inline QString keyRefused()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("Couldn't store the key in the Keychain. Hotkey and output mode were saved.");
#else
    return QStringLiteral("Couldn't store the key in the system keyring. Hotkey and output mode were saved.");
#endif
}

// Shown where the user picks the Fn key: most PC keyboards handle Fn in their firmware and
// never report it, so the hotkey would silently do nothing.
inline QString fnKeyWarning()
{
#ifdef Q_OS_MACOS
    return {};
#else
    return QStringLiteral("Most PC keyboards don't report Fn to the system; if nothing happens, pick another "
                          "shortcut.");
#endif
}

inline QString outputTitle(OutputMode mode)
{
    return mode == OutputMode::paste ? QStringLiteral("Auto-paste") : QStringLiteral("Copy to clipboard only");
}

inline QString outputDescription(OutputMode mode)
{
    if (mode == OutputMode::clipboardOnly)
        return QStringLiteral("Copies text, you paste manually");
#ifdef Q_OS_MACOS
    return QStringLiteral("Simulates Cmd+V after copying");
#else
    return QStringLiteral("Simulates Ctrl+V after copying");
#endif
}

} // namespace dictra::settingstext
