// SPDX-License-Identifier: MIT
#pragma once

#include "core/hotkey/HotkeyActions.h"
#include "core/hotkey/HotkeyType.h"
#include "platform/keyevents/KeyEventSource.h"

#include <QObject>
#include <QString>
#include <optional>

namespace dictra {

// Watches the desktop's keyboard (through a KeyEventSource) for the chords of the hotkey actions
// (HotkeyActions; today dictation alone) and reports their presses and releases on the main
// thread, never from inside the event handler: each report is a queued call that runs once
// control is back in the event loop, in the order the reports were made. An action in toggle
// mode reports only presses. The dictation's reports are hotkeyDown() and hotkeyUp(); every
// action's are actionPressed() and actionReleased().
class HotkeyManager final : public QObject {
    Q_OBJECT

public:
    // Control + Space held down until told otherwise. source must outlive the manager.
    explicit HotkeyManager(KeyEventSource& source, QObject* parent = nullptr);
    ~HotkeyManager() override;

    HotkeyManager(const HotkeyManager&) = delete;
    HotkeyManager& operator=(const HotkeyManager&) = delete;

    // True when the monitor runs afterwards. Idempotent.
    bool start();
    // Stops observing and returns to idle without reporting a release. Never fails.
    void stop();
    bool isRunning() const;
    // The dictation's chord and mode. setHotkey clears the press state without reporting; a
    // chord another action uses is refused (with a log line) and the current one kept.
    bool setHotkey(const KeyChord& chord);
    KeyChord currentHotkey() const;
    RecordingMode recordingMode() const;
    // Makes mode current; it governs the next report.
    void setRecordingMode(RecordingMode mode);
    bool isHotkeyPressed() const { return isPressed(QString::fromLatin1(HotkeyActions::kDictate)); }
    bool modifiersPressed() const;

    const HotkeyActions& actions() const { return m_actions; }
    // Adds an action (refused as HotkeyActions::add refuses).
    HotkeyActions::Result addAction(const HotkeyAction& action);
    // Another chord for an action; clears its press state without reporting. The refusal names
    // the action or preset that has the chord.
    // Takes an action away (not dictation); its chord sets off nothing any more.
    bool removeAction(const QString& action);
    HotkeyActions::Result setChord(const QString& action, const KeyChord& chord);
    bool isPressed(const QString& action) const;

    // The event handler; public so that a source (or a test) can drive it directly.
    void handleEvent(const KeyEvent& event);

signals:
    void currentHotkeyChanged();
    void recordingModeChanged();
    // The dictation's hotkey went down or (in hold mode) up; emitted from the event loop, never
    // from inside the event handler.
    void hotkeyDown();
    void hotkeyUp();
    // The same for every action, by its name.
    void actionPressed(const QString& action);
    void actionReleased(const QString& action);

private:
    // The press state of one action, in the order of actions().
    struct Press {
        bool pressed = false;
        bool modifiers = false; // the chord's modifiers are held, exactly
    };

    void report(const HotkeyAction& action, bool down);
    void handleFn(const HotkeyAction& action, Press& press, const KeyEvent& event);
    void handleChord(const HotkeyAction& action, Press& press, const KeyEvent& event);
    void clearPresses();
    static Press freshPress(const HotkeyAction& action);

    KeyEventSource& m_source;
    HotkeyActions m_actions = HotkeyActions::standard();
    QList<Press> m_presses{Press{}};
    bool m_running = false;
};

} // namespace dictra
