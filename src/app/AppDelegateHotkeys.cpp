// SPDX-License-Identifier: MIT
// The application's hotkeys: the key observation, the named actions on their chords (through the
// keyboard or the desktop's shortcut service), and the commands a key binding of the desktop sends.
#include "AppDelegate.h"
#include "core/DebugLog.h"
#include "core/LogCategories.h"
#include "platform/keyevents/shortcut/ShortcutKeyEventSource.h"

namespace dictra {

// Wires the manager's signals to the controller and then starts the observation. On a desktop that
// needs a key binding it does neither, and dictation is driven through handleInstanceCommand
// instead.
void AppDelegate::setUpHotkey()
{
    qCInfo(lcApp).noquote() << QStringLiteral("Setting up hotkeys with type: ") +
                                   m_hotkeyManager->currentHotkey().displayName();
    if (m_platform.permissions->hotkeyNeedsBinding()) {
        // Nothing to observe: the compositor runs `dictradesk start` / `stop` from a key binding.
        qCInfo(lcApp).noquote() << QStringLiteral(
            "Hotkey: from a key binding of the compositor running 'dictradesk start' and "
            "'dictradesk stop'");
        return;
    }
    connect(m_hotkeyManager, &HotkeyManager::hotkeyDown, this, &AppDelegate::hotkeyDown);
    connect(m_hotkeyManager, &HotkeyManager::hotkeyUp, this, &AppDelegate::hotkeyUp);
    // Named actions share one signal and are told apart by name. The recording mode is read at
    // each press, so a changed mode counts from the next press without wiring anything again.
    connect(m_hotkeyManager, &HotkeyManager::actionPressed, this, [this](const QString& action) {
        if (action == QLatin1String(HotkeyActions::kPasteLast))
            pasteLastTranscription();
        else if (action == QLatin1String(HotkeyActions::kEditSelection))
            m_controller->editHotkeyPressed(m_hotkeyManager->recordingMode() == RecordingMode::toggle);
    });
    // Paste-again acts on the press alone, so only the edit is handled here. The isEditing check
    // drops a release that comes when no edit is under way.
    connect(m_hotkeyManager, &HotkeyManager::actionReleased, this, [this](const QString& action) {
        // In toggle mode the action reports no release.
        if (action == QLatin1String(HotkeyActions::kEditSelection) && m_stateManager->isEditing())
            m_controller->editHotkeyReleased();
    });
    // Started after the connections are made, so that no early key event is lost.
    const bool started = m_hotkeyManager->start();
    qCInfo(lcApp).noquote() << QStringLiteral("Hotkey manager started: ") + boolText(started);
    if (!started)
        qCInfo(lcApp).noquote() << QStringLiteral(
            "ERROR: Failed to start hotkey manager - accessibility permission may be needed");
}

// Carries out one command. The state is read once on entry, and every decision below rests on that
// reading.
void AppDelegate::handleInstanceCommand(SingleInstance::Command command)
{
    const AppState::Kind kind = m_stateManager->state().kind();
    const bool busy = kind == AppState::Kind::recording || kind == AppState::Kind::transcribing;
    // True for the edit commands as well as start, stop and toggle: any of these shows that a key
    // binding is in use.
    const bool dictationCommand =
        command != SingleInstance::Command::activate && command != SingleInstance::Command::pasteLast;
    // Stored the first time only, so later key presses do not write the setting again.
    if (dictationCommand && !m_settings.flag(Setting::hotkeyBindingSeen))
        m_settings.setValue(Setting::hotkeyBindingSeen, true);
    switch (command) {
    case SingleInstance::Command::activate:
        // A second launch while the user dictates must not pull the focus (and the paste) away.
        if (busy) {
            qCInfo(lcApp).noquote() << QStringLiteral(
                "[AppDelegate] Another launch asked for the dashboard during a dictation; "
                "not raising it");
            return;
        }
        openHistory();
        return;
    case SingleInstance::Command::start:
        qCInfo(lcApp).noquote() << QStringLiteral("Command start received - starting recording");
        m_controller->startRecording();
        return;
    case SingleInstance::Command::stop:
        // A stop that arrives while idle or already transcribing is dropped here, without a log
        // line.
        if (kind != AppState::Kind::recording)
            return;
        qCInfo(lcApp).noquote() << QStringLiteral("Command stop received - stopping recording");
        m_controller->stopRecording();
        return;
    case SingleInstance::Command::toggle:
        // A held shortcut may send toggle again and again, which would switch the recording on and
        // off. The filter judges by the milliseconds since construction, and a refused toggle
        // changes nothing. Edit toggles pass through the same filter object.
        if (!m_toggleRepeats.accept(m_monotonic.elapsed()))
            return;
        qCInfo(lcApp).noquote() << QStringLiteral("Command toggle received");
        // Only a running recording is stopped. In any other state, transcribing included, the
        // toggle asks for a start and the controller decides what comes of it.
        if (kind == AppState::Kind::recording)
            m_controller->stopRecording();
        else
            m_controller->startRecording();
        return;
    case SingleInstance::Command::pasteLast:
        qCInfo(lcApp).noquote() << QStringLiteral("Command paste-last received");
        pasteLastTranscription();
        return;
    // handleEditCommand makes its own checks: whether editing is on, whether a toggle is a repeat,
    // and whether an edit is being recorded.
    case SingleInstance::Command::editStart:
    case SingleInstance::Command::editToggle:
    case SingleInstance::Command::editStop:
        handleEditCommand(command);
        return;
    }
}

// Tells the controller whether the key toggles (true) or is held (false), as the mode stands at
// this press.
void AppDelegate::hotkeyDown()
{
    qCInfo(lcApp).noquote() << QStringLiteral("Hotkey DOWN detected - starting recording");
    m_controller->hotkeyPressed(m_hotkeyManager->recordingMode() == RecordingMode::toggle);
}

void AppDelegate::hotkeyUp()
{
    qCInfo(lcApp).noquote() << QStringLiteral("Hotkey UP detected - stopping recording");
    m_controller->hotkeyReleased();
}

// Works in any state and changes none: the text is looked up and handed to the output, without
// going through the controller.
void AppDelegate::pasteLastTranscription()
{
    // The last text of this run, else the newest kept entry (a text of an earlier run).
    QString text = m_stateManager->lastTranscription().value_or(QString());
    // The newest entry is the first one. The check for an empty history is needed because
    // constFirst must not be called on an empty list. With nothing from this run and a history of
    // "b", "a", the text is "b".
    if (text.isEmpty() && !m_historyStore->entries().isEmpty())
        text = m_historyStore->entries().constFirst().text;
    if (text.isEmpty()) {
        notifyUser(tr("Nothing has been transcribed yet"));
        return;
    }
    // No history entry is added here, so pasting again does not list the text twice.
    m_outputDispatcher->insertText(text);
}

// Passes on the whole list of actions, not just the change, so it can be called after any change.
// Without a shortcut service it does nothing.
void AppDelegate::shortcutActionsChanged()
{
    // A desktop shortcut service binds every action's chord, not only the dictation's.
    if (m_platform.shortcuts)
        m_platform.shortcuts->setActions(m_hotkeyManager->actions().actions());
}

// Removes the action first and then adds it with the new chord, so an action never collides with
// its own earlier binding. After a refusal the action is left with no chord; the former one does
// not come back.
void AppDelegate::bindAction(const HotkeyAction& action, const std::optional<KeyChord>& chord, const QString& logName)
{
    m_hotkeyManager->removeAction(action.name);
    if (!chord)
        return;
    HotkeyAction bound = action;
    bound.chord = *chord;
    const HotkeyActions::Result added = m_hotkeyManager->addAction(bound);
    if (added)
        qCInfo(lcApp).noquote() << logName + QStringLiteral(": ") + chord->displayName();
    else
        qCInfo(lcApp).noquote() << logName + QStringLiteral(" not bound: ") + added.error();
}

// Uses toggle mode whatever the recording mode is, since pasting needs the press and no release.
// The empty chord in the braces is filled in by bindAction.
void AppDelegate::bindPasteLastHotkey()
{
    bindAction({QString::fromLatin1(HotkeyActions::kPasteLast), tr("Paste again"), {}, RecordingMode::toggle},
               m_settings.pasteLastHotkey(), QStringLiteral("Paste-again hotkey"));
}

// The manager object stays the same, so the connections made in setUpHotkey still hold and must
// not be made again.
void AppDelegate::restartHotkeyMonitor()
{
    // Creates the key observation anew, as after a change of permissions.
    m_hotkeyManager->stop();
    m_hotkeyManager->start();
}

} // namespace dictra
