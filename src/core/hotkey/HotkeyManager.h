#pragma once

#include "core/hotkey/HotkeyType.h"
#include "platform/keyevents/KeyEventSource.h"

#include <QObject>
#include <cstdint>
#include <functional>

namespace dictra {

// Watches the desktop's keyboard (through a KeyEventSource) for the push-to-talk hotkey and
// reports its press and release on the main thread, never from inside the event handler:
// each report is a queued call that runs once control is back in the event loop, in the
// order the reports were made.
class HotkeyManager final : public QObject {
    Q_OBJECT

public:
    // Reads the "hotkeyType" preference. source must outlive the manager.
    explicit HotkeyManager(KeyEventSource& source, QObject* parent = nullptr);
    ~HotkeyManager() override;

    HotkeyManager(const HotkeyManager&) = delete;
    HotkeyManager& operator=(const HotkeyManager&) = delete;

    // Set by the owner before start().
    std::function<void()> onHotkeyDown;
    std::function<void()> onHotkeyUp;

    // True when the monitor runs afterwards. Idempotent.
    bool start();
    // Stops observing and returns to idle without reporting a release. Never fails.
    void stop();
    bool isRunning() const;
    // Makes type current and stores it; clears the press state without reporting.
    void setHotkey(HotkeyType type);

    HotkeyType currentHotkey() const { return m_currentHotkey; }
    bool isHotkeyPressed() const { return m_isHotkeyPressed; }
    bool modifiersPressed() const { return m_modifiersPressed; }

    // The event handler; public so that a source (or a test) can drive it directly.
    void handleEvent(const KeyEvent& event);

signals:
    void currentHotkeyChanged();

private:
    void reportDown();
    void reportUp();
    void handleFn(const KeyEvent& event);
    void handleModifierSpace(const KeyEvent& event, std::uint64_t mask, bool logLines);

    KeyEventSource& m_source;
    HotkeyType m_currentHotkey = HotkeyType::controlSpace;
    bool m_isHotkeyPressed = false;
    bool m_modifiersPressed = false;
    bool m_running = false;
};

} // namespace dictra
