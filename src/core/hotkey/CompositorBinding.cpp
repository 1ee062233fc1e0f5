// SPDX-License-Identifier: MIT
#include "core/hotkey/CompositorBinding.h"

#include "core/hotkey/KeyNames.h"

#include <QCoreApplication>
#include <array>

namespace dictra::hotkey {
namespace {

struct ModifierWords {
    Qt::KeyboardModifier modifier;
    const char* sway;   // sway's bindsym modifier
    const char* hypr;   // Hyprland's modifier list
    const char* portal; // the GlobalShortcuts portal's trigger modifier
};

constexpr std::array kModifierWords = {
    ModifierWords{Qt::MetaModifier, "Mod4", "SUPER", "LOGO"},
    ModifierWords{Qt::ControlModifier, "Ctrl", "CTRL", "CTRL"},
    ModifierWords{Qt::AltModifier, "Mod1", "ALT", "ALT"},
    ModifierWords{Qt::ShiftModifier, "Shift", "SHIFT", "SHIFT"},
};

Expected<QString, QString> keyName(const KeyChord& chord)
{
    const QString name = keynames::keysymName(chord.key());
    if (name.isEmpty())
        return unexpected(QCoreApplication::translate("dictra::hotkey", "%1 has no key name that a desktop reads")
                              .arg(chord.displayName()));
    return name;
}

QStringList words(const KeyChord& chord, const char* ModifierWords::*field)
{
    QStringList out;
    for (const ModifierWords& words : kModifierWords) {
        if (chord.modifiers().testFlag(words.modifier))
            out << QLatin1String(words.*field);
    }
    return out;
}

} // namespace

KeyChord boundChord(const KeyChord& chord)
{
    return chord.isFn() ? KeyChord(HotkeyType::controlSpace) : chord;
}

Expected<QStringList, QString> compositorBindingLines(const KeyChord& chord, const QString& compositor,
                                                      const QString& program)
{
    const KeyChord bound = boundChord(chord);
    if (compositor.compare(QLatin1String("sway"), Qt::CaseInsensitive) == 0) {
        const Expected<QString, QString> key = keyName(bound);
        if (!key)
            return unexpected(key.error());
        const QString combination = (words(bound, &ModifierWords::sway) << key.value()).join(QLatin1Char('+'));
        return QStringList{QStringLiteral("bindsym --no-repeat %1 exec %2 start").arg(combination, program),
                           QStringLiteral("bindsym --release %1 exec %2 stop").arg(combination, program)};
    }
    if (compositor.compare(QLatin1String("Hyprland"), Qt::CaseInsensitive) == 0) {
        const Expected<QString, QString> key = keyName(bound);
        if (!key)
            return unexpected(key.error());
        const QString mods = words(bound, &ModifierWords::hypr).join(QLatin1Char(' '));
        return QStringList{QStringLiteral("bind = %1, %2, exec, %3 start").arg(mods, key.value(), program),
                           QStringLiteral("bindr = %1, %2, exec, %3 stop").arg(mods, key.value(), program)};
    }
    return QStringList{QStringLiteral("%1 start    (on key press)").arg(program),
                       QStringLiteral("%1 stop     (on key release)").arg(program),
                       QStringLiteral("%1 toggle   (one shortcut that starts and stops)").arg(program)};
}

Expected<QString, QString> portalTrigger(const KeyChord& chord)
{
    const KeyChord bound = boundChord(chord);
    const Expected<QString, QString> key = keyName(bound);
    if (!key)
        return unexpected(key.error());
    // The portal's order: CTRL, ALT, SHIFT, then the key; LOGO first as it always was asked.
    return (words(bound, &ModifierWords::portal) << key.value()).join(QLatin1Char('+'));
}

} // namespace dictra::hotkey
