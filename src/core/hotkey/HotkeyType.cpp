// SPDX-License-Identifier: MIT
#include "core/hotkey/HotkeyType.h"

namespace dictra::hotkey {

QString rawValue(HotkeyType type)
{
    switch (type) {
    case HotkeyType::fnKey:
        return QStringLiteral("fn");
    case HotkeyType::controlSpace:
        return QStringLiteral("ctrl+space");
    case HotkeyType::optionSpace:
        return QStringLiteral("opt+space");
    case HotkeyType::commandShiftSpace:
        return QStringLiteral("cmd+shift+space");
    case HotkeyType::controlShiftSpace:
        return QStringLiteral("ctrl+shift+space");
    }
    return QStringLiteral("ctrl+space");
}

std::optional<HotkeyType> fromRawValue(const QString& raw)
{
    for (const HotkeyType type : allCases) {
        if (raw == rawValue(type))
            return type;
    }
    return std::nullopt;
}

std::optional<HotkeyType> actionChordFromText(const QString& text)
{
    const QString raw = text.trimmed().toLower().remove(QLatin1Char(' '));
    for (const HotkeyType type : actionCases) {
        if (raw == rawValue(type))
            return type;
    }
    return std::nullopt;
}

QString displayName(HotkeyType type)
{
    switch (type) {
    case HotkeyType::fnKey:
        return QStringLiteral("Fn Key");
    case HotkeyType::controlSpace:
        return QStringLiteral("Control + Space");
    case HotkeyType::optionSpace:
        return QStringLiteral("Alt + Space");
    case HotkeyType::commandShiftSpace:
        return QStringLiteral("Super + Shift + Space");
    case HotkeyType::controlShiftSpace:
        return QStringLiteral("Control + Shift + Space");
    }
    return QStringLiteral("Control + Space");
}

QString shortSymbol(HotkeyType type)
{
    switch (type) {
    case HotkeyType::fnKey:
        return QStringLiteral("fn");
    case HotkeyType::controlSpace:
        return QStringLiteral("Ctrl Space");
    case HotkeyType::optionSpace:
        return QStringLiteral("Alt Space");
    case HotkeyType::commandShiftSpace:
        return QStringLiteral("Super Shift Space");
    case HotkeyType::controlShiftSpace:
        return QStringLiteral("Ctrl Shift Space");
    }
    return QStringLiteral("Ctrl Space");
}

} // namespace dictra::hotkey
