// SPDX-License-Identifier: MIT
#include "core/hotkey/HotkeyManager.h"

#include "core/DebugLog.h"
#include "core/LogCategories.h"
#include "core/Preferences.h"

#include <QLoggingCategory>

namespace dictra {
namespace {

Q_LOGGING_CATEGORY(lcActions, "dictra.hotkey.actions", QtInfoMsg)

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

HotkeyManager::HotkeyManager(KeyEventSource& source, QObject* parent) : QObject(parent), m_source(source)
{
    if (const auto stored = prefs::readText(QString::fromLatin1(prefs::kHotkeyType))) {
        if (const auto type = hotkey::fromRawValue(*stored))
            m_currentHotkey = *type;
    }
    if (const auto stored = prefs::readText(QString::fromLatin1(recordingmode::kPreferenceKey))) {
        if (const auto mode = recordingmode::fromRawValue(*stored))
            m_recordingMode = *mode;
    }
}

void HotkeyManager::setRecordingMode(RecordingMode mode)
{
    const bool changed = mode != m_recordingMode;
    m_recordingMode = mode;
    prefs::writeText(QString::fromLatin1(recordingmode::kPreferenceKey), recordingmode::rawValue(mode));
    if (changed) {
        qCInfo(lcHotkey).noquote() << QStringLiteral("[HotkeyManager] Recording mode: ") +
                                          recordingmode::rawValue(mode);
        emit recordingModeChanged();
    }
}

HotkeyManager::~HotkeyManager()
{
    stop();
}

bool HotkeyManager::start()
{
    qCInfo(lcHotkey).noquote() << QStringLiteral("[HotkeyManager] start() called, current hotkey: ") +
                                      hotkey::displayName(m_currentHotkey);
    if (m_running && m_source.isRunning()) {
        qCInfo(lcHotkey).noquote() << QStringLiteral("[HotkeyManager] Event tap already exists");
        return true;
    }
    m_running = false;

    const bool trusted = m_source.canObserve();
    qCInfo(lcHotkey).noquote() << QStringLiteral("[HotkeyManager] Accessibility permission: ") + boolText(trusted);
    if (!trusted) {
        qCInfo(lcHotkey).noquote() << QStringLiteral("[HotkeyManager] ERROR: No accessibility permission");
        return false;
    }

    const bool started = m_source.start([this](const KeyEvent& event) { handleEvent(event); });
    if (!started) {
        qCInfo(lcHotkey).noquote() << QStringLiteral("[HotkeyManager] ERROR: Failed to create event tap");
        return false;
    }
    m_running = true;
    // The source now delivers from the main event loop.
    qCInfo(lcHotkey).noquote() << QStringLiteral("[HotkeyManager] Run loop source added");
    qCInfo(lcHotkey).noquote() << QStringLiteral("[HotkeyManager] Event tap enabled successfully");
    return true;
}

void HotkeyManager::stop()
{
    if (m_running || m_source.isRunning())
        m_source.stop();
    m_running = false;
    m_isHotkeyPressed = false;
    m_modifiersPressed = false;
    m_actions.release();
}

bool HotkeyManager::isRunning() const
{
    return m_running && m_source.isRunning();
}

void HotkeyManager::setHotkey(HotkeyType type)
{
    const bool changed = type != m_currentHotkey;
    m_currentHotkey = type;
    prefs::writeText(QString::fromLatin1(prefs::kHotkeyType), hotkey::rawValue(type));
    m_isHotkeyPressed = false;
    m_modifiersPressed = false;
    for (const QString& action : m_actions.yieldTo(type))
        qCInfo(lcActions).noquote() << (QStringLiteral("Action ") + action + QStringLiteral(" loses its hotkey ") +
                                        hotkey::rawValue(type) + QStringLiteral(" to push-to-talk"));
    if (changed)
        emit currentHotkeyChanged();
}

ActionHotkeys::Assignment HotkeyManager::setActionHotkey(const QString& action, std::optional<HotkeyType> chord)
{
    const ActionHotkeys::Assignment result = m_actions.assign(action, chord, m_currentHotkey);
    const QString name = chord ? hotkey::rawValue(*chord) : QStringLiteral("none");
    switch (result) {
    case ActionHotkeys::Assignment::assigned:
    case ActionHotkeys::Assignment::cleared:
        qCInfo(lcActions).noquote() << (QStringLiteral("Action ") + action + QStringLiteral(" on ") + name);
        break;
    case ActionHotkeys::Assignment::takenByPushToTalk:
        qCInfo(lcActions).noquote() << (QStringLiteral("Action ") + action + QStringLiteral(" gets no hotkey: ") +
                                        name + QStringLiteral(" is push-to-talk's"));
        break;
    case ActionHotkeys::Assignment::takenByAction:
        qCInfo(lcActions).noquote() << (QStringLiteral("Action ") + action + QStringLiteral(" gets no hotkey: ") +
                                        name + QStringLiteral(" belongs to another action"));
        break;
    }
    return result;
}

std::optional<HotkeyType> HotkeyManager::storedActionHotkey(const char* preference)
{
    const std::optional<QString> stored = prefs::readText(QString::fromLatin1(preference));
    if (!stored || stored->trimmed().isEmpty())
        return std::nullopt;
    return hotkey::fromRawValue(stored->trimmed());
}

void HotkeyManager::handleEvent(const KeyEvent& event)
{
    if (!m_actions.isEmpty()) {
        QStringList released;
        const std::optional<QString> action = m_actions.feed(event, &released);
        for (const QString& name : released)
            QMetaObject::invokeMethod(
                this, [this, name] { emit actionReleased(name); }, Qt::QueuedConnection);
        if (action)
            QMetaObject::invokeMethod(
                this, [this, name = *action] { emit actionTriggered(name); }, Qt::QueuedConnection);
        // The press is the action's alone: push-to-talk on fewer of its modifiers (Control +
        // Space under Control + Shift + Space) does not start a dictation as well.
        if (action || m_actions.claims(event))
            return;
    }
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
    case HotkeyType::controlShiftSpace:
        handleModifierSpace(event, keyflag::control | keyflag::shift, false);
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
        qCInfo(lcHotkey).noquote() << QStringLiteral("[HotkeyManager] Fn key DOWN");
        reportDown();
    } else if (!fnHeld && m_isHotkeyPressed) {
        m_isHotkeyPressed = false;
        qCInfo(lcHotkey).noquote() << QStringLiteral("[HotkeyManager] Fn key UP");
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
                qCInfo(lcHotkey).noquote() << QStringLiteral("[HotkeyManager] Modifier+Space UP (modifier released)");
            reportUp();
        }
        return;
    case KeyEventType::keyDown:
        // A repeated press of a held space finds the hotkey pressed already and does nothing.
        if (event.keyCode == kSpaceKeyCode && m_modifiersPressed && !m_isHotkeyPressed) {
            m_isHotkeyPressed = true;
            if (logLines)
                qCInfo(lcHotkey).noquote() << QStringLiteral("[HotkeyManager] Modifier+Space DOWN");
            reportDown();
        }
        return;
    case KeyEventType::keyUp:
        if (event.keyCode == kSpaceKeyCode && m_isHotkeyPressed) {
            m_isHotkeyPressed = false;
            if (logLines)
                qCInfo(lcHotkey).noquote() << QStringLiteral("[HotkeyManager] Modifier+Space UP (space released)");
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
