// SPDX-License-Identifier: MIT
#include "core/hotkey/HotkeyManager.h"

#include "core/DebugLog.h"
#include "core/LogCategories.h"

namespace dictra {
namespace {

const QString& dictate()
{
    static const QString name = QString::fromLatin1(HotkeyActions::kDictate);
    return name;
}

} // namespace

HotkeyManager::HotkeyManager(KeyEventSource& source, QObject* parent) : QObject(parent), m_source(source) {}

HotkeyManager::~HotkeyManager()
{
    // The source outlives the manager and holds a callback that captures this, so it has to be
    // stopped before the object goes away.
    stop();
}

KeyChord HotkeyManager::currentHotkey() const
{
    return m_actions.find(dictate())->chord;
}

RecordingMode HotkeyManager::recordingMode() const
{
    return m_actions.find(dictate())->mode;
}

bool HotkeyManager::modifiersPressed() const
{
    return m_presses.front().modifiers;
}

bool HotkeyManager::isPressed(const QString& action) const
{
    const QList<HotkeyAction>& actions = m_actions.actions();
    for (qsizetype i = 0; i < actions.size(); ++i) {
        if (actions[i].name == action)
            return m_presses[i].pressed;
    }
    return false;
}

void HotkeyManager::setRecordingMode(RecordingMode mode)
{
    const bool changed = mode != recordingMode();
    m_actions.setMode(dictate(), mode);
    if (changed) {
        qCInfo(lcHotkey).noquote() << (QStringLiteral("[HotkeyManager] Recording mode: ") +
                                       recordingmode::rawValue(mode));
        emit recordingModeChanged();
    }
}

HotkeyActions::Result HotkeyManager::addAction(const HotkeyAction& action)
{
    HotkeyActions::Result added = m_actions.add(action);
    if (added)
        m_presses.append(freshPress(action));
    return added;
}

bool HotkeyManager::removeAction(const QString& action)
{
    const QList<HotkeyAction>& actions = m_actions.actions();
    for (qsizetype i = 0; i < actions.size(); ++i) {
        if (actions[i].name != action)
            continue;
        if (!m_actions.remove(action))
            return false;
        m_presses.removeAt(i);
        return true;
    }
    return false;
}

HotkeyActions::Result HotkeyManager::setChord(const QString& action, const KeyChord& chord)
{
    const HotkeyAction* before = m_actions.find(action);
    const bool changed = before != nullptr && before->chord != chord;
    HotkeyActions::Result set = m_actions.setChord(action, chord);
    if (!set) {
        qCInfo(lcHotkey).noquote() << (QStringLiteral("[HotkeyManager] Hotkey refused: ") + set.error());
        return set;
    }
    clearPresses();
    if (changed && action == dictate())
        emit currentHotkeyChanged();
    return set;
}

bool HotkeyManager::setHotkey(const KeyChord& chord)
{
    return setChord(dictate(), chord).hasValue();
}

bool HotkeyManager::start()
{
    qCInfo(lcHotkey).noquote() << (QStringLiteral("[HotkeyManager] start() called, current hotkey: ") +
                                   currentHotkey().displayName());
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
    clearPresses();
}

bool HotkeyManager::isRunning() const
{
    return m_running && m_source.isRunning();
}

HotkeyManager::Press HotkeyManager::freshPress(const HotkeyAction& action)
{
    // A chord without modifiers (F9) has its modifiers held exactly while none is held, as at
    // the start; a modifier already held then counts only once it is pressed again.
    Press press;
    press.modifiers = !action.chord.isFn() && action.chord.modifiers() == Qt::NoModifier;
    return press;
}

void HotkeyManager::clearPresses()
{
    const QList<HotkeyAction>& actions = m_actions.actions();
    for (qsizetype i = 0; i < actions.size(); ++i)
        m_presses[i] = freshPress(actions[i]);
}

void HotkeyManager::handleEvent(const KeyEvent& event)
{
    const QList<HotkeyAction>& actions = m_actions.actions();
    for (qsizetype i = 0; i < actions.size(); ++i) {
        if (actions[i].chord.isFn())
            handleFn(actions[i], m_presses[i], event);
        else
            handleChord(actions[i], m_presses[i], event);
    }
}

namespace {

// The dictation's lines as they have always been; another action's carry its name.
void logPress(const HotkeyAction& action, const QString& line)
{
    // Super + Shift + Space is a desktop's usual launcher chord: its presses stay out of the log.
    if (action.chord == KeyChord(HotkeyType::commandShiftSpace))
        return;
    qCInfo(lcHotkey).noquote() << (QStringLiteral("[HotkeyManager] ") + line +
                                   (action.name == dictate() ? QString()
                                                             : QStringLiteral(" [") + action.name + QLatin1Char(']')));
}

} // namespace

void HotkeyManager::handleFn(const HotkeyAction& action, Press& press, const KeyEvent& event)
{
    if (event.type != KeyEventType::flagsChanged)
        return;
    const bool fnHeld = action.chord.modifiersMatch(event.modifiers, event.fn);
    if (fnHeld && !press.pressed) {
        press.pressed = true;
        qCInfo(lcHotkey).noquote() << (QStringLiteral("[HotkeyManager] Fn key DOWN"));
        report(action, true);
    } else if (!fnHeld && press.pressed) {
        press.pressed = false;
        qCInfo(lcHotkey).noquote() << (QStringLiteral("[HotkeyManager] Fn key UP"));
        report(action, false);
    }
}

void HotkeyManager::handleChord(const HotkeyAction& action, Press& press, const KeyEvent& event)
{
    // The log says "Space" for the chords on Space it always named, "Key" for any other.
    const bool space = action.chord.key() == Qt::Key_Space;
    switch (event.type) {
    case KeyEventType::flagsChanged:
        if (action.chord.modifiersMatch(event.modifiers, false)) {
            press.modifiers = true;
            return;
        }
        press.modifiers = false;
        if (press.pressed) {
            press.pressed = false;
            logPress(action, space ? QStringLiteral("Modifier+Space UP (modifier released)")
                                   : QStringLiteral("Modifier+Key UP (modifier released)"));
            report(action, false);
        }
        return;
    case KeyEventType::keyDown:
        // A repeated press of a held key finds the hotkey pressed already and does nothing.
        if (event.key == action.chord.key() && press.modifiers && !press.pressed) {
            press.pressed = true;
            logPress(action, space ? QStringLiteral("Modifier+Space DOWN") : QStringLiteral("Modifier+Key DOWN"));
            report(action, true);
        }
        return;
    case KeyEventType::keyUp:
        if (event.key == action.chord.key() && press.pressed) {
            press.pressed = false;
            logPress(action, space ? QStringLiteral("Modifier+Space UP (space released)")
                                   : QStringLiteral("Modifier+Key UP (key released)"));
            report(action, false);
        }
        return;
    }
}

void HotkeyManager::report(const HotkeyAction& action, bool down)
{
    // In toggle mode the next press ends the dictation, not the release.
    if (!down && action.mode == RecordingMode::toggle)
        return;
    // Emitted on the manager's thread once the event loop is reached again; a report still
    // queued when the manager goes away is dropped with it.
    const QString name = action.name;
    QMetaObject::invokeMethod(
        this,
        [this, name, down] {
            if (name == dictate()) {
                if (down)
                    emit hotkeyDown();
                else
                    emit hotkeyUp();
            }
            if (down)
                emit actionPressed(name);
            else
                emit actionReleased(name);
        },
        Qt::QueuedConnection);
}

} // namespace dictra
