// SPDX-License-Identifier: MIT
#pragma once

#include "core/hotkey/ActionHotkeys.h"
#include "core/hotkey/HotkeyType.h"
#include "platform/keyevents/KeyEventSource.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

namespace dictra {

// How the hotkey records: held down for the length of the dictation, or pressed once to start
// and once more to stop.
enum class RecordingMode { hold, toggle };

namespace recordingmode {
inline constexpr auto kPreferenceKey = "recordingMode";
QString rawValue(RecordingMode mode);                          // "hold", "toggle"
std::optional<RecordingMode> fromRawValue(const QString& raw); // exact match only
} // namespace recordingmode

// Watches the desktop's keyboard (through a KeyEventSource) for the push-to-talk hotkey and
// reports its press and release on the main thread, never from inside the event handler:
// each report is a queued call that runs once control is back in the event loop, in the
// order the reports were made. In toggle mode only presses are reported.
class HotkeyManager final : public QObject {
    Q_OBJECT

public:
    // Reads the "hotkeyType" and "recordingMode" preferences. source must outlive the manager.
    explicit HotkeyManager(KeyEventSource& source, QObject* parent = nullptr);
    ~HotkeyManager() override;

    HotkeyManager(const HotkeyManager&) = delete;
    HotkeyManager& operator=(const HotkeyManager&) = delete;

    // True when the monitor runs afterwards. Idempotent.
    bool start();
    // Stops observing and returns to idle without reporting a release. Never fails.
    void stop();
    bool isRunning() const;
    // Makes type current and stores it; clears the press state without reporting.
    void setHotkey(HotkeyType type);

    HotkeyType currentHotkey() const { return m_currentHotkey; }
    RecordingMode recordingMode() const { return m_recordingMode; }
    // Makes mode current and stores it; it governs the next report.
    void setRecordingMode(RecordingMode mode);
    bool isHotkeyPressed() const { return m_isHotkeyPressed; }
    bool modifiersPressed() const { return m_modifiersPressed; }

    // Named actions on chords of their own (ActionHotkeys: push-to-talk's chord is refused, and
    // an action loses its chord when push-to-talk moves onto it).
    ActionHotkeys::Assignment setActionHotkey(const QString& action, std::optional<HotkeyType> chord);
    std::optional<HotkeyType> actionHotkey(const QString& action) const { return m_actions.chordOf(action); }
    // The chord stored under `preference` (a raw hotkey value); none when missing, empty or unknown.
    static std::optional<HotkeyType> storedActionHotkey(const char* preference);

    // The event handler; public so that a source (or a test) can drive it directly.
    void handleEvent(const KeyEvent& event);

signals:
    void currentHotkeyChanged();
    void recordingModeChanged();
    // The hotkey went down or (in hold mode) up; emitted from the event loop, never from
    // inside the event handler.
    void hotkeyDown();
    void hotkeyUp();
    // The chord of a named action was pressed; emitted from the event loop.
    void actionTriggered(const QString& action);
    // The chord of a named action was let go (Space or one of its modifiers); from the event loop.
    void actionReleased(const QString& action);

private:
    void reportDown();
    void reportUp();
    void handleFn(const KeyEvent& event);
    void handleModifierSpace(const KeyEvent& event, std::uint64_t mask, bool logLines);

    KeyEventSource& m_source;
    HotkeyType m_currentHotkey = HotkeyType::controlSpace;
    RecordingMode m_recordingMode = RecordingMode::hold;
    bool m_isHotkeyPressed = false;
    bool m_modifiersPressed = false;
    bool m_running = false;
    ActionHotkeys m_actions;
};

} // namespace dictra
