// SPDX-License-Identifier: MIT
#pragma once

#include "core/hotkey/HotkeyType.h"

#include <QStringList>

namespace dictra::hotkey {

// The lines a user adds once to the compositor's configuration so that holding the hotkey runs
// `PROGRAM start` and letting it go runs `PROGRAM stop` (sway and Hyprland); for any other
// compositor, what to bind in words. The Fn key cannot be bound by a compositor: Control + Space
// stands in for it.
QStringList compositorBindingLines(HotkeyType type, const QString& compositor, const QString& program);

} // namespace dictra::hotkey
