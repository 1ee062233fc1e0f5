// SPDX-License-Identifier: MIT
#include "core/hotkey/CompositorBinding.h"

namespace dictra::hotkey {
namespace {

struct KeyNames {
    const char* sway;     // sway's bindsym combination
    const char* hyprMods; // Hyprland's modifier list
};

KeyNames keyNames(HotkeyType type)
{
    switch (type) {
    case HotkeyType::optionSpace:
        return {"Mod1+space", "ALT"};
    case HotkeyType::commandShiftSpace:
        return {"Mod4+Shift+space", "SUPER SHIFT"};
    case HotkeyType::controlShiftSpace:
        return {"Ctrl+Shift+space", "CTRL SHIFT"};
    case HotkeyType::fnKey:
    case HotkeyType::controlSpace:
        break;
    }
    return {"Ctrl+space", "CTRL"};
}

} // namespace

QStringList compositorBindingLines(HotkeyType type, const QString& compositor, const QString& program)
{
    const KeyNames keys = keyNames(type);
    if (compositor.compare(QLatin1String("sway"), Qt::CaseInsensitive) == 0) {
        return {QStringLiteral("bindsym --no-repeat %1 exec %2 start").arg(QLatin1String(keys.sway), program),
                QStringLiteral("bindsym --release %1 exec %2 stop").arg(QLatin1String(keys.sway), program)};
    }
    if (compositor.compare(QLatin1String("Hyprland"), Qt::CaseInsensitive) == 0) {
        return {QStringLiteral("bind = %1, space, exec, %2 start").arg(QLatin1String(keys.hyprMods), program),
                QStringLiteral("bindr = %1, space, exec, %2 stop").arg(QLatin1String(keys.hyprMods), program)};
    }
    return {QStringLiteral("%1 start    (on key press)").arg(program),
            QStringLiteral("%1 stop     (on key release)").arg(program),
            QStringLiteral("%1 toggle   (one shortcut that starts and stops)").arg(program)};
}

} // namespace dictra::hotkey
