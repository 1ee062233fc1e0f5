// SPDX-License-Identifier: MIT
#pragma once

#include "core/hotkey/HotkeyType.h"
#include "core/output/OutputDispatcher.h"

#include <QCoreApplication>
#include <QString>

// Texts shared by the settings window and the dashboard's settings tab.
namespace dictra::settingstext {

inline QString keyPlaceholder(const QString& keyPrefix)
{
    return keyPrefix + QStringLiteral("...");
}

inline QString keyringNote()
{
    return QCoreApplication::translate("SettingsTexts", "Your API key is stored securely in the system keyring");
}

// Shown next to the key field when the secure store refused the key.
inline QString keyRefused()
{
    return QCoreApplication::translate(
        "SettingsTexts", "Couldn't store the key in the system keyring. Hotkey and output mode were saved.");
}

// Shown where the user picks the Fn key: most PC keyboards handle Fn in their firmware and
// never report it, so the hotkey would silently do nothing.
inline QString fnKeyWarning()
{
    return QCoreApplication::translate("SettingsTexts", "Most PC keyboards don't report Fn to the system; if "
                                                        "nothing happens, pick another shortcut.");
}

inline QString outputTitle(OutputMode mode)
{
    return mode == OutputMode::paste ? QCoreApplication::translate("SettingsTexts", "Auto-paste")
                                     : QCoreApplication::translate("SettingsTexts", "Copy to clipboard only");
}

inline QString outputDescription(OutputMode mode)
{
    if (mode == OutputMode::clipboardOnly)
        return QCoreApplication::translate("SettingsTexts", "Copies text, you paste manually");
    return QCoreApplication::translate("SettingsTexts", "Simulates Ctrl+V after copying");
}

} // namespace dictra::settingstext
