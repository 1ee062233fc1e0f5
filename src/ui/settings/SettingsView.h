// SPDX-License-Identifier: MIT
#pragma once

#include "ui/settings/SettingControls.h"
#include "ui/settings/SettingsModel.h"

#include <QWidget>
#include <array>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace dictra {

class APIKeyStore;
class ClickableBox;
class PrimaryButton;
class HotkeyManager;
class IconLabel;
class PermissionRow;
class Permissions;
class RoundedBox;
class TextLabel;

// The settings window's content: API key, hotkey, output mode, recording, transcription, paste and the two
// permissions, saved together by "Save". The editable copy (a SettingsModel) is filled from the
// stores every time the view is shown.
class SettingsView final : public QWidget {
    Q_OBJECT

public:
    SettingsView(HotkeyManager& hotkeys, SettingsModel& model, Permissions& permissions, QWidget* parent = nullptr);

    // Fills the editable copy and the permission flags from the stores.
    void loadSettings();
    // Key (when the field is not empty), hotkey, output mode and the rest in SettingsDraft's
    // order; then "Saved" for a while and saved().
    void saveSettings();
    // Every setting but the key back to its default in the copy; nothing is written.
    void resetToDefaults();

    SettingsModel& model() { return m_model; }
    const SettingsDraft& draft() const { return m_model.draft(); }
    void setApiKey(const QString& key);
    void setSelectedHotkey(const KeyChord& hotkey);
    void setSelectedOutputMode(OutputMode mode);
    void setShowAPIKey(bool show);

    bool showAPIKey() const { return m_model.showAPIKey(); }
    bool showSaveConfirmation() const { return m_showSaveConfirmation; }
    bool hasMicrophonePermission() const { return m_hasMicrophonePermission; }
    bool hasKeyboardAccess() const { return m_hasKeyboardAccess; }
    bool canSave() const { return !m_model.draft().apiKey.isEmpty(); }
    // The message beside the key field ("" when none).
    QString keyMessage() const;

    // How long "Saved" stays after a save (2 s).
    void setConfirmationDurationMs(int ms) { m_confirmationMs = ms; }

signals:
    // The close button of the header was pressed.
    void closeRequested();
    // The settings were written.
    void saved();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildFooter();
    static ControlLook controlLook();
    RoundedBox* buildKeyCard();
    RoundedBox* buildHotkeyCard();
    RoundedBox* buildOutputCard();
    RoundedBox* buildRecordingCard();
    RoundedBox* buildTranscriptionCard();
    RoundedBox* buildPasteCard();
    RoundedBox* buildCleanupCard();
    RoundedBox* buildWordsCard();
    RoundedBox* buildPermissionsCard();
    void refresh();
    void setConfirmationVisible(bool visible);

    HotkeyManager& m_hotkeys;
    Permissions& m_permissions;

    SettingsModel& m_model;
    bool m_hasKeyboardAccess = false;
    bool m_hasMicrophonePermission = false;
    bool m_showSaveConfirmation = false;
    int m_confirmationMs = 2000;

    std::array<PermissionRow*, 2> m_permissionRows{};
    QWidget* m_savedBadge = nullptr;
    QGraphicsOpacityEffect* m_savedOpacity = nullptr;
    QPropertyAnimation* m_savedFade = nullptr;
    PrimaryButton* m_saveButton = nullptr;
};

} // namespace dictra
