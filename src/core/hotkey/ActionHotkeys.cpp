// SPDX-License-Identifier: MIT
#include "core/hotkey/ActionHotkeys.h"

namespace dictra {
namespace {

constexpr std::uint64_t kModifiers = keyflag::control | keyflag::option | keyflag::command | keyflag::shift;

// The modifiers a chord with Space needs, exactly (Control+Alt+Space is not Control+Space here:
// an action goes off only on its own chord).
std::uint64_t modifiersOf(HotkeyType chord)
{
    switch (chord) {
    case HotkeyType::controlSpace:
        return keyflag::control;
    case HotkeyType::optionSpace:
        return keyflag::option;
    case HotkeyType::commandShiftSpace:
        return keyflag::command | keyflag::shift;
    case HotkeyType::controlShiftSpace:
        return keyflag::control | keyflag::shift;
    case HotkeyType::fnKey:
        break;
    }
    return 0;
}

} // namespace

ActionHotkeys::Assignment ActionHotkeys::assign(const QString& action, std::optional<HotkeyType> chord,
                                                HotkeyType pushToTalk)
{
    m_bindings.removeIf([&](const Binding& binding) { return binding.action == action; });
    if (!chord)
        return Assignment::cleared;
    if (*chord == pushToTalk)
        return Assignment::takenByPushToTalk;
    for (const Binding& binding : m_bindings) {
        if (binding.chord == *chord)
            return Assignment::takenByAction;
    }
    m_bindings.append(Binding{action, *chord});
    return Assignment::assigned;
}

std::optional<HotkeyType> ActionHotkeys::chordOf(const QString& action) const
{
    for (const Binding& binding : m_bindings) {
        if (binding.action == action)
            return binding.chord;
    }
    return std::nullopt;
}

QStringList ActionHotkeys::yieldTo(HotkeyType pushToTalk)
{
    QStringList lost;
    for (const Binding& binding : m_bindings) {
        if (binding.chord == pushToTalk)
            lost << binding.action;
    }
    m_bindings.removeIf([&](const Binding& binding) { return binding.chord == pushToTalk; });
    return lost;
}

std::optional<QString> ActionHotkeys::feed(const KeyEvent& event, QStringList* released)
{
    std::optional<QString> fired;
    for (Binding& binding : m_bindings) {
        const bool wasHeld = binding.held;
        const auto noteRelease = [&] {
            if (wasHeld && !binding.held && released)
                released->append(binding.action);
        };
        if (binding.chord == HotkeyType::fnKey) {
            if (event.type != KeyEventType::flagsChanged)
                continue;
            const bool down = (event.flags & keyflag::fn) != 0;
            if (down && !binding.held && !fired)
                fired = binding.action;
            binding.held = down;
            noteRelease();
            continue;
        }
        const std::uint64_t wanted = modifiersOf(binding.chord);
        switch (event.type) {
        case KeyEventType::keyDown:
            if (event.keyCode == kSpaceKeyCode && (event.flags & kModifiers) == wanted && !binding.held) {
                binding.held = true;
                if (!fired)
                    fired = binding.action;
            }
            break;
        case KeyEventType::keyUp:
            if (event.keyCode == kSpaceKeyCode)
                binding.held = false;
            break;
        case KeyEventType::flagsChanged:
            if ((event.flags & wanted) != wanted)
                binding.held = false;
            break;
        }
        noteRelease();
    }
    return fired;
}

bool ActionHotkeys::claims(const KeyEvent& event) const
{
    if (event.type != KeyEventType::keyDown || event.keyCode != kSpaceKeyCode)
        return false;
    for (const Binding& binding : m_bindings) {
        if (binding.chord != HotkeyType::fnKey && (event.flags & kModifiers) == modifiersOf(binding.chord))
            return true;
    }
    return false;
}

void ActionHotkeys::release()
{
    for (Binding& binding : m_bindings)
        binding.held = false;
}

} // namespace dictra
