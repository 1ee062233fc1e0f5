// SPDX-License-Identifier: MIT
#pragma once

#include "ui/settings/SettingControls.h"

#include <QWidget>
#include <array>

namespace dictra {

class ClickableBox;
class HistoryView;
class IconLabel;
class KeyChip;
class RoundedBox;
class TextLabel;

// The dashboard's settings tab: key, hotkey, output mode, recording, transcription and paste (the
// SettingsModel held by the HistoryView, written by "Save Settings"), then status, shortcuts,
// permissions and about.
class SettingsTab final : public QWidget {
    Q_OBJECT

public:
    explicit SettingsTab(HistoryView& view);

    // Status cards, the shortcut row and the permission rows read their sources again.
    void refreshStatus();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct StatusCard {
        RoundedBox* box = nullptr;
        IconLabel* icon = nullptr;
    };
    struct PermissionLine {
        IconLabel* icon = nullptr;
        TextLabel* action = nullptr;
    };

    QWidget* section(const QString& title, QWidget* content);
    static ControlLook controlLook();
    QWidget* buildKeySection();
    QWidget* buildHotkeySection();
    QWidget* buildOutputSection();
    QWidget* buildStatusSection();
    QWidget* buildShortcutsSection();
    QWidget* buildPermissionsSection();
    QWidget* buildAboutSection();
    QWidget* permissionRow(PermissionLine& line, const QString& title, void (SettingsTab::*action)());
    void openMicrophoneSettings();
    void openKeyboardAccessSettings();

    HistoryView& m_view;
    std::array<StatusCard, 3> m_status;
    KeyChip* m_recordShortcut = nullptr;
    std::array<PermissionLine, 2> m_permissionLines;
};

} // namespace dictra
