// SPDX-License-Identifier: MIT
#pragma once

#include "app/Adapters.h"
#include "app/LiveAdapter.h"
#include "app/SingleInstance.h"
#include "core/APIKeyStore.h"
#include "core/AppState.h"
#include "core/controller/ChatEditPort.h"
#include "core/controller/DictationController.h"
#include "core/history/HistoryStore.h"
#include "core/hotkey/HotkeyManager.h"
#include "core/hotkey/ToggleRepeatFilter.h"
#include "core/output/OutputDispatcher.h"
#include "core/settings/LegacyKeyFile.h"
#include "core/settings/Settings.h"
#include "core/transcription/ModelLifecycle.h"
#include "core/transcription/TranscriptionManager.h"
#include "platform/PlatformFactory.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <memory>

class QSystemTrayIcon;
class QMenu;
class QFileDialog;

namespace dictra {

class AddAPIKeyWindow;
class CodecModule;
class FileTranscription;
class FileTranscriptionWindow;
class HistoryWindow;
namespace wayland {
class LayerShellSurface;
}
class PillView;
class PillWindow;
class PopoverWindow;
class Recovery;
class SettingsModel;
class SettingsWindow;
class SoundCues;

// The application object: creates the six long-lived components in order, wires the hotkey,
// the tray and its popover, the pill and the windows to the dictation controller, and runs the
// start-up sequence. The one place where objects are created and connected.
class AppDelegate final : public QObject {
    Q_OBJECT

public:
    // busServices: what SessionBusProbe found on the session bus.
    explicit AppDelegate(const QStringList& busServices, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Runs the start-up sequence (hotkeys, permissions, tray, pill, the API key and model checks).
    void start();
    // Stops observing the keyboard before the program quits.
    void shutDown();

    // Opens the tray's popover (made on first use), or closes it when it is open.
    void togglePopover();
    void screenParametersChanged();
    void openHistory();
    void openSettings();
    void showAddAPIKeyPrompt();
    // Delivers the last transcription again (tray menu, its hotkey), as a dictation's text is.
    void pasteLastTranscription();
    // Asks for a file (a non-modal dialog) and transcribes it; transcribeFile starts at once.
    void chooseFileToTranscribe();
    void transcribeFile(const QString& path);
    FileTranscription* fileTranscription() const { return m_fileTranscription.get(); }
    FileTranscriptionWindow* fileTranscriptionWindow() const { return m_fileWindow.get(); }
    // A request of a later launch or of a compositor key binding (`dictradesk start` ...).
    void handleInstanceCommand(dictra::SingleInstance::Command command);

    AppStateManager& stateManager() { return *m_stateManager; }
    HistoryStore& historyStore() { return *m_historyStore; }
    HotkeyManager& hotkeyManager() { return *m_hotkeyManager; }
    DictationController& controller() { return *m_controller; }
    PillWindow* pillWindow() const { return m_pillWindow.get(); }
    PillView* pillView() const { return m_pillView; }
    const PlatformServices& platform() const { return m_platform; }
    QSystemTrayIcon* tray() const { return m_tray; }
    PopoverWindow* popoverWindow() const { return m_popover.get(); } // null until first opened

signals:
    // The start-up sequence has finished (the pill is shown, the tray icon exists).
    void ready();

private:
    void setUpHotkey();
    void setUpStatusItem();
    PopoverWindow& popover();
    void showPillWindow();
    void watchScreens();
    void checkInitialPermissions();
    void adviseOnDesktopOnce();
    void quit();
    void hotkeyDown();
    void hotkeyUp();
    void restartHotkeyMonitor();
    // Gives the paste-again action the stored chord, or none; refused (and logged) when another
    // action has it.
    void bindPasteLastHotkey();
    // Gives the action the chord (its own is ignored), or takes it away for none; a chord another
    // action has is refused and logged under logName.
    void bindAction(const HotkeyAction& action, const std::optional<KeyChord>& chord, const QString& logName);
    // Hands the desktop's shortcut service (when it is the key source) the actions' chords.
    void shortcutActionsChanged();
    // Gives the edit action its stored chord while it is on, none otherwise; refused (and
    // logged) when another action has it.
    void bindEditHotkey();
    // edit-start, edit-stop, edit-toggle from a key binding of the desktop.
    void handleEditCommand(dictra::SingleInstance::Command command);
    // Hands a setting's value to the components that use it.
    void applySetting(dictra::Setting setting);
    void apiKeyAdded();
    // A desktop notification titled "DictraDesk".
    void notifyUser(const QString& text);
    void moveRetiredModelOnce();
    void startModelLifecycleChecks();
    void checkModelLifecycle();
    void modelChecked(const QString& model, std::optional<QDate> shutdown);
    void chatModelChecked(const QString& model, std::optional<QDate> shutdown);
    // The list of unsent dictations for the popover (dark) or the dashboard, wired to the controller.
    QWidget* makeUnsentView(bool dark);

    // The settings come first: the backends and the key store are handed parts of them.
    Settings m_settings;
    LegacyKeyFile m_legacyKey;
    RestoreTokenAdapter m_restoreTokens;
    PlatformServices m_platform;
    APIKeyStore m_keys;

    // The six components, in the order of their creation.
    AppStateManager* m_stateManager;
    // The recorder's samples for a live transcription; goes after the recorder that feeds it.
    std::unique_ptr<LiveAudioFeed> m_liveFeed;
    std::unique_ptr<AudioRecorder> m_audioRecorder;
    TranscriptionManager* m_transcriptionManager;
    HotkeyManager* m_hotkeyManager;
    std::unique_ptr<OutputDispatcher> m_outputDispatcher;
    HistoryStore* m_historyStore;
    CleanupClient* m_cleanupClient; // the optional tidying of transcripts by a chat model

    RecorderAdapter m_recorderPort;
    TranscriberAdapter m_transcriberPort;
    OutputAdapter m_outputPort;
    HistoryAdapter m_historyPort;
    KeysAdapter m_keysPort;
    CleanupAdapter m_cleanupPort;
    ChatEditPort m_editPort; // edits of the selected text, through the clean-up's client
    FocusAdapter m_focusPort;
    DictationController* m_controller;
    SoundCues* m_soundCues;
    SettingsModel* m_settingsModel;  // the one edit copy behind the settings window and the dashboard
    bool m_writingRetention = false; // the history's retention is being stored
    RealtimeSession* m_liveSession;
    LiveAdapter* m_liveAdapter = nullptr;

    std::unique_ptr<PillWindow> m_pillWindow;
    std::unique_ptr<wayland::LayerShellSurface> m_pillSurface; // the pill on a Wayland overlay layer
    std::unique_ptr<PillView> m_surfacePillView;               // the view it hosts
    PillView* m_pillView = nullptr;
    QElapsedTimer m_monotonic;          // started at construction; times the toggles
    ToggleRepeatFilter m_toggleRepeats; // repeated toggles of a held shortcut are ignored
    QSystemTrayIcon* m_tray = nullptr;
    std::unique_ptr<QMenu> m_trayMenu;
    std::unique_ptr<PopoverWindow> m_popover;
    std::unique_ptr<SettingsWindow> m_settingsWindow;
    std::unique_ptr<HistoryWindow> m_historyWindow;
    std::unique_ptr<AddAPIKeyWindow> m_addAPIKeyWindow;
    ModelLifecycleChecker* m_lifecycle = nullptr;     // asks when the model in use shuts down
    ModelLifecycleChecker* m_chatLifecycle = nullptr; // the same for the clean-up's chat model
    Recovery* m_recovery = nullptr;                   // offers the dictations a previous run left unsent
    // Files transcribed from the menu or the dashboard, with a client of their own (a dictation
    // may run meanwhile); made on first use.
    std::shared_ptr<CodecModule> m_fileCodec;
    std::unique_ptr<TranscriptionManager> m_fileManager;
    std::unique_ptr<FileTranscription> m_fileTranscription;
    std::unique_ptr<FileTranscriptionWindow> m_fileWindow;
    QPointer<QFileDialog> m_fileDialog;
};

} // namespace dictra
