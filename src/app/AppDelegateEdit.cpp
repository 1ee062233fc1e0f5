// SPDX-License-Identifier: MIT
// The application's side of edits by voice: the edit action's hotkey and the commands a key
// binding of the desktop sends for it.
#include "AppDelegate.h"
#include "core/LogCategories.h"

namespace dictra {

void AppDelegate::bindEditHotkey()
{
    // Held or toggled as dictation is.
    bindAction({QString::fromLatin1(HotkeyActions::kEditSelection),
                tr("Edit selection"),
                {},
                m_hotkeyManager->recordingMode()},
               m_settings.editHotkey(), QStringLiteral("Edit hotkey"));
}

void AppDelegate::handleEditCommand(SingleInstance::Command command)
{
    const AppState::Kind kind = m_stateManager->state().kind();
    switch (command) {
    case SingleInstance::Command::editStart:
    case SingleInstance::Command::editToggle:
        if (!m_settings.flag(Setting::editEnabled)) {
            qCInfo(lcApp).noquote() << QStringLiteral("Edit command received while editing is off; ignored");
            return;
        }
        if (command == SingleInstance::Command::editToggle && !m_toggleRepeats.accept(m_monotonic.elapsed()))
            return;
        qCInfo(lcApp).noquote() << QStringLiteral("Edit command received");
        m_controller->editHotkeyPressed(command == SingleInstance::Command::editToggle);
        return;
    case SingleInstance::Command::editStop:
        if (kind != AppState::Kind::recording || !m_stateManager->isEditing())
            return;
        qCInfo(lcApp).noquote() << QStringLiteral("Edit stop command received - stopping the instruction");
        m_controller->editHotkeyReleased();
        return;
    case SingleInstance::Command::activate:
    case SingleInstance::Command::start:
    case SingleInstance::Command::stop:
    case SingleInstance::Command::toggle:
    case SingleInstance::Command::pasteLast:
        return; // not an edit's
    }
}

} // namespace dictra
