// SPDX-License-Identifier: MIT
#include "core/hotkey/HotkeyManager.h"

#include "core/DebugLog.h"

namespace dictra {
namespace {

constexpr std::uint64_t kCommandShiftMask = keyflag::command | keyflag::shift;

// Emits signal on the manager's thread once the event loop is reached again; a report still
// queued when the manager goes away is dropped with it.
void postReport(HotkeyManager* manager, void (HotkeyManager::*signal)())
{
    QMetaObject::invokeMethod(manager, signal, Qt::QueuedConnection);
}

} // namespace

namespace recordingmode {

QString rawValue(RecordingMode mode)
{
    return mode == RecordingMode::toggle ? QStringLiteral("toggle") : QStringLiteral("hold");
}

std::optional<RecordingMode> fromRawValue(const QString& raw)
{
    if (raw == QLatin1String("hold"))
        return RecordingMode::hold;
    if (raw == QLatin1String("toggle"))
        return RecordingMode::toggle;
    return std::nullopt;
}

} // namespace recordingmode

HotkeyManager::HotkeyManager(KeyEventSource& source, QObject* parent) : QObject(parent), m_source(source) {}

void HotkeyManager::setRecordingMode(RecordingMode mode)
{
    const bool changed = mode != m_recordingMode;
    m_recordingMode = mode;
    if (changed) {
        logToFile(QStringLiteral("[HotkeyManager] Recording mode: ") + recordingmode::rawValue(mode));
        emit recordingModeChanged();
    }
}

HotkeyManager::~HotkeyManager()
{
    stop();
}

bool HotkeyManager::start()
{
    logToFile(QStringLiteral("[HotkeyManager] start() called, current hotkey: ") +
              hotkey::displayName(m_currentHotkey));
    if (m_running && m_source.isRunning()) {
        logToFile(QStringLiteral("[HotkeyManager] Event tap already exists"));
        return true;
    }
    m_running = false;

    const bool trusted = m_source.canObserve();
    logToFile(QStringLiteral("[HotkeyManager] Accessibility permission: ") + boolText(trusted));
    if (!trusted) {
        logToFile(QStringLiteral("[HotkeyManager] ERROR: No accessibility permission"));
        return false;
    }

    const bool started = m_source.start([this](const KeyEvent& event) { handleEvent(event); });
    if (!started) {
        logToFile(QStringLiteral("[HotkeyManager] ERROR: Failed to create event tap"));
        return false;
    }
    m_running = true;
    // The source now delivers from the main event loop.
    logToFile(QStringLiteral("[HotkeyManager] Run loop source added"));
    logToFile(QStringLiteral("[HotkeyManager] Event tap enabled successfully"));
    return true;
}

void HotkeyManager::stop()
{
    if (m_running || m_source.isRunning())
        m_source.stop();
    m_running = false;
    m_isHotkeyPressed = false;
    m_modifiersPressed = false;
}

bool HotkeyManager::isRunning() const
{
    return m_running && m_source.isRunning();
}

void HotkeyManager::setHotkey(HotkeyType type)
{
    const bool changed = type != m_currentHotkey;
    m_currentHotkey = type;
    m_isHotkeyPressed = false;
    m_modifiersPressed = false;
    if (changed)
        emit currentHotkeyChanged();
}

void HotkeyManager::handleEvent(const KeyEvent& event)
{
    switch (m_currentHotkey) {
    case HotkeyType::fnKey:
        handleFn(event);
        return;
    case HotkeyType::controlSpace:
        handleModifierSpace(event, keyflag::control, true);
        return;
    case HotkeyType::optionSpace:
        handleModifierSpace(event, keyflag::option, true);
        return;
    case HotkeyType::commandShiftSpace:
        handleModifierSpace(event, kCommandShiftMask, false);
        return;
    }
}

void HotkeyManager::handleFn(const KeyEvent& event)
{
    if (event.type != KeyEventType::flagsChanged)
        return;
    const bool fnHeld = (event.flags & keyflag::fn) != 0;
    if (fnHeld && !m_isHotkeyPressed) {
        m_isHotkeyPressed = true;
        logToFile(QStringLiteral("[HotkeyManager] Fn key DOWN"));
        reportDown();
    } else if (!fnHeld && m_isHotkeyPressed) {
        m_isHotkeyPressed = false;
        logToFile(QStringLiteral("[HotkeyManager] Fn key UP"));
        reportUp();
    }
}

void HotkeyManager::handleModifierSpace(const KeyEvent& event, std::uint64_t mask, bool logLines)
{
    switch (event.type) {
    case KeyEventType::flagsChanged:
        if ((event.flags & mask) == mask) {
            m_modifiersPressed = true;
            return;
        }
        m_modifiersPressed = false;
        if (m_isHotkeyPressed) {
            m_isHotkeyPressed = false;
            if (logLines)
                logToFile(QStringLiteral("[HotkeyManager] Modifier+Space UP (modifier released)"));
            reportUp();
        }
        return;
    case KeyEventType::keyDown:
        // A repeated press of a held space finds the hotkey pressed already and does nothing.
        if (event.keyCode == kSpaceKeyCode && m_modifiersPressed && !m_isHotkeyPressed) {
            m_isHotkeyPressed = true;
            if (logLines)
                logToFile(QStringLiteral("[HotkeyManager] Modifier+Space DOWN"));
            reportDown();
        }
        return;
    case KeyEventType::keyUp:
        if (event.keyCode == kSpaceKeyCode && m_isHotkeyPressed) {
            m_isHotkeyPressed = false;
            if (logLines)
                logToFile(QStringLiteral("[HotkeyManager] Modifier+Space UP (space released)"));
            reportUp();
        }
        return;
    }
}

void HotkeyManager::reportDown()
{
    postReport(this, &HotkeyManager::hotkeyDown);
}

void HotkeyManager::reportUp()
{
    // In toggle mode the next press ends the dictation, not the release.
    if (m_recordingMode == RecordingMode::toggle)
        return;
    postReport(this, &HotkeyManager::hotkeyUp);
}

} // namespace dictra
