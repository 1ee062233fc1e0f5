#pragma once

#include "core/hotkey/HotkeyType.h"
#include "platform/keyevents/KeyEventSource.h"

#include <QObject>

#include <functional>

namespace dictra {

// Watches the desktop's keyboard (through a KeyEventSource) for the push-to-talk hotkey and
// reports its press and release on the main thread, never from inside the event handler.
class HotkeyManager final : public QObject {
    Q_OBJECT

public:
    // Reads the "hotkeyType" preference. source must outlive the manager.
    explicit HotkeyManager(KeyEventSource& source, QObject* parent = nullptr);
    ~HotkeyManager() override;

    std::function<void()> onHotkeyDown;
    std::function<void()> onHotkeyUp;

    bool start();
    void stop();
    bool isRunning() const;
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
};

} // namespace dictra
