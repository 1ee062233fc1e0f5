// SPDX-License-Identifier: MIT
#include "AppDelegate.h"

#include "Recovery.h"
#include "audio/CodecModule.h"
#include "audio/FileTranscription.h"
#include "audio/SoundCues.h"
#include "core/DebugLog.h"
#include "core/LogCategories.h"
#include "platform/keyevents/shortcut/ShortcutKeyEventSource.h"
#include "platform/overlay/wayland/LayerShellSurface.h"
#include "ui/apikey/AddAPIKeyWindow.h"
#include "ui/common/FileTranscriptionWindow.h"
#include "ui/common/Palette.h"
#include "ui/dashboard/HistoryWindow.h"
#include "ui/pill/PillView.h"
#include "ui/pill/PillWindow.h"
#include "ui/popover/PopoverWindow.h"
#include "ui/settings/SettingsModel.h"
#include "ui/settings/SettingsWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QMenu>
#include <QThreadPool>
#include <QTimer>

namespace dictra {

AppDelegate::AppDelegate(const QStringList& busServices, QObject* parent)
    : QObject(parent), m_restoreTokens(m_settings),
      m_platform(createPlatformServices({&AudioRecorder::microphoneAuthorized, m_settings.text(Setting::helpPageUrl)},
                                        busServices, &m_restoreTokens)),
      m_keys(*m_platform.secrets, &m_legacyKey), m_stateManager(new AppStateManager(this)),
      m_audioRecorder(std::make_unique<AudioRecorder>()),
      m_transcriptionManager(new TranscriptionManager([this] { return m_keys.load(); }, this)),
      m_hotkeyManager(new HotkeyManager(*m_platform.keyEvents, this)),
      m_outputDispatcher(std::make_unique<OutputDispatcher>(*m_platform.clipboard, m_platform.injector.get())),
      m_historyStore(new HistoryStore(
          SystemClock::instance(), HistoryStore::defaultDatabasePath(),
          {m_settings.integer(Setting::historyRetentionDays), m_settings.flag(Setting::keepHistory)}, this)),
      m_cleanupClient(new CleanupClient([this] { return m_keys.load(); }, this)), m_recorderPort(*m_audioRecorder),
      m_transcriberPort(*m_transcriptionManager, m_settings), m_outputPort(*m_outputDispatcher, *m_platform.clipboard),
      m_historyPort(*m_historyStore), m_keysPort(m_keys), m_cleanupPort(*m_cleanupClient, m_settings),
      m_editPort(*m_cleanupClient), m_focusPort(*m_platform.focus),
      m_controller(new DictationController(*m_stateManager,
                                           DictationController::Ports{m_recorderPort, m_transcriberPort, m_outputPort,
                                                                      m_historyPort, m_keysPort, &m_cleanupPort,
                                                                      &m_editPort, &m_focusPort},
                                           this)),
      m_soundCues(new SoundCues(*m_stateManager, this)), m_settingsModel(new SettingsModel(m_settings, m_keys, this)),
      m_liveSession(new RealtimeSession([this] { return m_keys.loadInBackground(); }, this))
{
    m_liveFeed = std::make_unique<LiveAudioFeed>(m_audioRecorder->codecModule());
    m_audioRecorder->setSampleTap(m_liveFeed->tap());
    m_liveAdapter = new LiveAdapter(*m_liveSession, *m_liveFeed, m_settings, this);
    m_controller->setLiveTranscriber(m_liveAdapter);
    connect(m_liveSession, &RealtimeSession::textChanged, this, [this](const QString& text) {
        if (m_pillView)
            m_pillView->setLiveText(text);
    });
    m_monotonic.start();
    connect(m_controller, &DictationController::addAPIKeyPromptRequested, this, &AppDelegate::showAddAPIKeyPrompt);
    connect(m_controller, &DictationController::notification, this, &AppDelegate::notifyUser);
    connect(m_controller, &DictationController::notice, this, &AppDelegate::notifyUser);
    // The clipboard's content is copied while the user speaks, to come back after the paste.
    connect(m_stateManager, &AppStateManager::stateChanged, this, [this] {
        if (m_stateManager->state().kind() == AppState::Kind::recording) {
            // A setting another process changed counts from this dictation on.
            m_settings.refresh();
            m_outputDispatcher->prepareForDelivery();
        }
    });
    CaptureMonitor& capture = m_audioRecorder->monitor();
    connect(&capture, &CaptureMonitor::streamStalled, m_controller, &DictationController::captureStalled);
    connect(&capture, &CaptureMonitor::inputDeviceMissing, m_controller, &DictationController::inputDeviceMissing);
    connect(&capture, &CaptureMonitor::levelChanged, this, [this](AudioLevel level) {
        if (m_pillView)
            m_pillView->setInputLevel(level.rms, level.peak);
    });
    // A history that cannot be written stays in memory and is retried; the user hears of it once.
    connect(m_historyStore, &HistoryStore::saveFailed, this, [this](const QString& message) {
        qCInfo(lcApp).noquote() << QStringLiteral("[AppDelegate] History not saved: ") + message;
        if (m_platform.notifier)
            m_platform.notifier->notify(tr("DictraDesk could not save your history"), message);
    });
    // A history that could not be opened (a full or read-only data folder, a damaged database kept
    // aside) is said once at start; the history tab says it too.
    if (const QString problem = m_historyStore->problem(); !problem.isEmpty()) {
        QTimer::singleShot(0, this, [this, problem] {
            if (m_platform.notifier)
                m_platform.notifier->notify(tr("DictraDesk's history"), problem);
        });
    }
    for (const SettingEntry& entry : settingstable::entries())
        applySetting(entry.setting);
    connect(&m_settings, &Settings::changed, this, &AppDelegate::applySetting);
    // The retention chosen in the history tab is kept in the settings (both values before either
    // is applied again, so that no half-changed pair deletes anything).
    connect(m_historyStore, &HistoryStore::retentionChanged, this, [this](int days, bool keep) {
        m_writingRetention = true;
        m_settings.setValue(Setting::historyRetentionDays, days);
        m_settings.setValue(Setting::keepHistory, keep);
        m_writingRetention = false;
    });
    m_settings.watchFile();
    // A save is also the moment to try the key observation again (after a change of permissions).
    connect(m_settingsModel, &SettingsModel::saved, this, [this] {
        if (!m_hotkeyManager->isRunning() && !m_platform.permissions->hotkeyNeedsBinding())
            restartHotkeyMonitor();
    });
}

void AppDelegate::applySetting(Setting setting)
{
    switch (setting) {
    case Setting::hotkeyType:
    case Setting::customHotkey:
        // The keyboard source matches the new chord from the next key on; a desktop shortcut
        // service gives up the old one and binds the new one at once. The dictation takes its
        // chord from the paste-again action when that had it (only a hand-edited file has both).
        m_hotkeyManager->removeAction(QString::fromLatin1(HotkeyActions::kPasteLast));
        m_hotkeyManager->removeAction(QString::fromLatin1(HotkeyActions::kEditSelection));
        m_hotkeyManager->setHotkey(m_settings.hotkey());
        if (m_platform.shortcuts)
            m_platform.shortcuts->setHotkey(m_settings.hotkey());
        bindPasteLastHotkey();
        bindEditHotkey();
        shortcutActionsChanged();
        return;
    case Setting::pasteLastHotkey:
        bindPasteLastHotkey();
        shortcutActionsChanged();
        return;
    case Setting::editEnabled:
    case Setting::editHotkey:
        bindEditHotkey();
        shortcutActionsChanged();
        return;
    case Setting::editDeadlineMs:
        m_editPort.setBaseDeadline(m_settings.editDeadline());
        return;
    case Setting::recordingMode:
        m_hotkeyManager->setRecordingMode(m_settings.recordingMode());
        bindEditHotkey(); // held or toggled as dictation is
        shortcutActionsChanged();
        return;
    case Setting::outputMode:
        m_outputDispatcher->setMode(m_settings.outputMode());
        return;
    case Setting::restoreClipboard:
        m_outputDispatcher->setRestoreClipboard(m_settings.flag(Setting::restoreClipboard));
        return;
    case Setting::pasteChords:
        m_outputDispatcher->setPasteChords(m_settings.pasteChords());
        return;
    case Setting::apiBaseUrl:
        m_transcriptionManager->setServiceAddress(m_settings.text(Setting::apiBaseUrl));
        // Without an address of its own the clean-up uses the transcription's.
        m_cleanupClient->setService(m_settings.cleanupAddress(), m_settings.text(Setting::cleanupModel));
        return;
    case Setting::cleanupBaseUrl:
    case Setting::cleanupModel:
        m_cleanupClient->setService(m_settings.cleanupAddress(), m_settings.text(Setting::cleanupModel));
        return;
    case Setting::inputDevice:
        m_audioRecorder->monitor().setChosenDevice(m_settings.inputDevice());
        return;
    case Setting::soundCues:
        m_soundCues->setEnabled(m_settings.flag(Setting::soundCues));
        m_audioRecorder->monitor().setSoundCuesEnabled(m_settings.flag(Setting::soundCues));
        return;
    case Setting::maxRecordingMinutes:
        m_controller->setMaximumLength(m_settings.maximumLength());
        return;
    case Setting::replacements:
    case Setting::snippets:
        m_controller->setTextRules(m_settings.text(Setting::replacements), m_settings.text(Setting::snippets));
        return;
    case Setting::historyRetentionDays:
    case Setting::keepHistory:
        if (!m_writingRetention)
            m_historyStore->setRetention(m_settings.integer(Setting::historyRetentionDays),
                                         m_settings.flag(Setting::keepHistory));
        return;
    default:
        // Read where they are used (the transcription options at each dictation, whether the
        // dictation is live or tidied, the clean-up's deadline), or by the settings surfaces only.
        return;
    }
}

AppDelegate::~AppDelegate()
{
    m_hotkeyManager->stop();
    // A transcription task still compressing on the thread pool uses the recorder and the
    // client: let it hand its file over before anything it touches goes away.
    QThreadPool::globalInstance()->waitForDone();
    // The components are QObject children, which QObject would delete only after the members
    // they use (the platform services, the key store, the controller's ports) are gone. So the
    // windows that show them go first, then the children, then the members.
    m_addAPIKeyWindow.reset();
    m_historyWindow.reset();
    m_settingsWindow.reset();
    m_popover.reset();
    m_trayMenu.reset();
    m_pillWindow.reset();
    m_pillSurface.reset();
    m_surfacePillView.reset();
    while (!children().isEmpty())
        delete children().constFirst();
}

void AppDelegate::start()
{
    qCInfo(lcApp).noquote() << QStringLiteral("=== DictraDesk Starting ===");
    qCInfo(lcApp).noquote() << QStringLiteral("[AppDelegate] Desktop backends: ") + m_platform.choice.describe();
    // An accessory: no taskbar entry, and closing a window never ends the process.
    QApplication::setQuitOnLastWindowClosed(false);
    connect(m_platform.colorScheme.get(), &ColorSchemeSource::preferenceChanged, &Palette::instance(),
            &Palette::followDesktop);
    m_platform.colorScheme->start();
    moveRetiredModelOnce();
    startModelLifecycleChecks();
    setUpHotkey();
    setUpStatusItem();
    showPillWindow();
    watchScreens();
    checkInitialPermissions();
    adviseOnDesktopOnce();
    qCInfo(lcApp).noquote() << QStringLiteral("=== DictraDesk Started ===");
    m_recovery = new Recovery(*m_stateManager, m_audioRecorder->recordingsDirectory(), this);
    m_recovery->setUnsentList(&m_controller->unsent());
    m_recovery->scan();
    emit ready();
}

void AppDelegate::shutDown()
{
    m_hotkeyManager->stop();
}

void AppDelegate::checkInitialPermissions()
{
    qCInfo(lcApp).noquote() << QStringLiteral("Checking initial permissions...");

    auto* watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher] {
        const bool granted = watcher->result();
        watcher->deleteLater();
        qCInfo(lcApp).noquote() << QStringLiteral("Microphone permission: ") + boolText(granted);
        if (!granted)
            m_stateManager->setState(AppState::error(RecordingError::microphonePermissionDenied()));
    });
    watcher->setFuture(m_audioRecorder->requestPermission());

    const bool trusted = m_platform.permissions->keyboardAccessGranted();
    qCInfo(lcApp).noquote() << QStringLiteral("Accessibility permission: ") + boolText(trusted);
    if (!trusted) {
        qCInfo(lcApp).noquote() << QStringLiteral("Requesting accessibility permission...");
        m_platform.permissions->requestKeyboardAccess();
    }

    // The keyring answers in milliseconds, but not on the main thread's time (a locked one may take
    // seconds): the store reads it on its own threads and the prompt is scheduled when the answer is in.
    QElapsedTimer asked;
    asked.start();
    m_keys.loadInBackground().then(this, [this, asked](const std::optional<QString>& key) {
        if (!key || key->isEmpty())
            QTimer::singleShot(std::max<qint64>(0, 1000 - asked.elapsed()), this, &AppDelegate::showAddAPIKeyPrompt);
        else
            checkModelLifecycle(); // with a key to ask with
    });
}

void AppDelegate::adviseOnDesktopOnce()
{
    const Permissions& permissions = *m_platform.permissions;
    QStringList advice = permissions.missingFeatures();
    if (permissions.hotkeyNeedsBinding() && !m_settings.flag(Setting::hotkeyBindingSeen)) {
        advice.prepend(tr("Bind your hotkey once in %1: holding it should run 'dictradesk start', releasing it "
                          "'dictradesk stop'. Settings shows the exact lines to copy.")
                           .arg(permissions.compositorName().isEmpty() ? tr("your desktop's keyboard settings")
                                                                       : permissions.compositorName()));
    }
    for (const QString& line : advice)
        qCInfo(lcApp).noquote() << QStringLiteral("[AppDelegate] Desktop: ") + line;
    if (!advice.isEmpty() && m_platform.notifier)
        m_platform.notifier->notify(tr("DictraDesk needs a step from you"), advice.join(QLatin1Char('\n')));
}

void AppDelegate::apiKeyAdded()
{
    checkModelLifecycle(); // the day's check needs a key
    qCInfo(lcApp).noquote() << QStringLiteral("[AppDelegate] User added their API key");
    // The window is dropped once it has done its work; deleting it from inside its own signal
    // would pull the floor from under it.
    if (m_addAPIKeyWindow) {
        m_addAPIKeyWindow->close();
        m_addAPIKeyWindow.release()->deleteLater();
    }
}

void AppDelegate::notifyUser(const QString& text)
{
    if (m_platform.notifier)
        m_platform.notifier->notify(QStringLiteral("DictraDesk"), text);
}

void AppDelegate::quit()
{
    QCoreApplication::quit();
}

} // namespace dictra
