#pragma once

#include "core/hotkey/HotkeyType.h"

#include <QString>

namespace dictra {

// The short key text shown in the pill and the popover hint: "fn", "Ctrl Space", "Alt Space",
// "Super Shift Space" (the Linux names of the modifier keys).
inline QString hotkeySymbol(HotkeyType type)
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
    }
    return QStringLiteral("Ctrl Space");
}

} // namespace dictra
