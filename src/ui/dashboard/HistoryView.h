// SPDX-License-Identifier: MIT
#pragma once

#include "core/history/TranscriptionEntry.h"
#include "ui/settings/SettingsModel.h"

#include <QUuid>
#include <QWidget>
#include <optional>

class QStackedWidget;

namespace dictra {

class APIKeyStore;
class Clipboard;
class HistoryStore;
class HistoryTab;
class HomeTab;
class HotkeyManager;
class Permissions;
class SettingsTab;
class Sidebar;

// The dashboard: a 200-pixel sidebar (brand, tabs, streak) and one of three tabs: home
// (figures, recent entries, quick actions), history (the week's entries by day) and settings
// (the editable copy of key, hotkey and output mode, status, shortcuts, permissions, about).
// Everything is drawn from the stores and redrawn when the history or the hotkey changes.
class HistoryView final : public QWidget {
    Q_OBJECT

public:
    static inline const QString homeTab = QStringLiteral("home");
    static inline const QString historyTab = QStringLiteral("history");
    static inline const QString settingsTab = QStringLiteral("settings");

    HistoryView(HistoryStore& history, HotkeyManager& hotkeys, SettingsModel& settings, Permissions& permissions,
                Clipboard& clipboard, QWidget* parent = nullptr);
    ~HistoryView() override;

    HistoryStore& historyStore() const { return m_history; }
    HotkeyManager& hotkeyManager() const { return m_hotkeys; }
    APIKeyStore& apiKeyStore() const { return m_settings.keys(); }
    Permissions& permissions() const { return m_permissions; }

    // The tab shown; any identifier other than the three shows the home tab.
    const QString& selectedTab() const { return m_selectedTab; }
    void setSelectedTab(const QString& tab);

    // History tab: the entry whose copy button shows the check mark.
    const std::optional<QUuid>& copiedEntryId() const { return m_copiedEntryId; }
    // Puts the text on the clipboard and marks the entry for a while (2 s); a later copy of
    // another entry takes the mark over at once.
    void copyEntry(const TranscriptionEntry& entry);
    // Puts a text on the clipboard (what was said, of a tidied entry).
    void copyText(const QString& text);
    // Home tab: puts the text on the clipboard, without feedback.
    void copyRecentEntry(const TranscriptionEntry& entry);
    void deleteEntry(const TranscriptionEntry& entry);
    void startRecording();
    void setCopyFeedbackDurationMs(int ms) { m_copyFeedbackMs = ms; }

    // Settings tab: the editable copy.
    SettingsModel& settingsModel() { return m_settings; }
    const SettingsDraft& settingsDraft() const { return m_settings.draft(); }
    void setApiKey(const QString& key);
    void setSelectedHotkey(const KeyChord& hotkey);
    void setSelectedOutputMode(OutputMode mode);
    bool showAPIKey() const { return m_settings.showAPIKey(); }
    void setShowAPIKey(bool show);
    // Beside the key field after the secure store refused a save ("" otherwise).
    QString keyMessage() const;
    void loadSettings();
    void saveSettings();

    // The line under the streak for a streak of streak days (empty below 1).
    static QString streakMotivation(int streak);

signals:
    void selectedTabChanged();
    void copiedEntryChanged();
    void settingsDraftChanged();
    // After a save: the status cards and the shortcut row read their sources again.
    void settingsSaved();
    // The home tab's "Record".
    void startRecordingRequested();
    // A file to transcribe: dropped on the dashboard, or empty for the home tab's button (ask).
    void transcribeFileRequested(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    HistoryStore& m_history;
    HotkeyManager& m_hotkeys;
    Permissions& m_permissions;
    Clipboard& m_clipboard;

    QString m_selectedTab = homeTab;
    std::optional<QUuid> m_copiedEntryId;
    SettingsModel& m_settings;
    int m_copyFeedbackMs = 2000;

    Sidebar* m_sidebar = nullptr;
    QStackedWidget* m_content = nullptr;
    HomeTab* m_home = nullptr;
    HistoryTab* m_historyTab = nullptr;
    SettingsTab* m_settingsTab = nullptr;
};

} // namespace dictra
