// SPDX-License-Identifier: MIT
#pragma once

#include "core/Expected.h"
#include "core/hotkey/KeyChord.h"

#include <QStringList>

namespace dictra::hotkey {

// The lines a user adds once to the compositor's configuration so that holding the chord runs
// `PROGRAM start` and letting it go runs `PROGRAM stop` (sway and Hyprland, keys by their XKB
// keysym names); for any other compositor, what to bind in words. The Fn key cannot be bound by a
// compositor: Control + Space stands in for it. A chord whose key has no keysym name is refused
// with the reason.
Expected<QStringList, QString> compositorBindingLines(const KeyChord& chord, const QString& compositor,
                                                      const QString& program);

// The chord a desktop's shortcut service or compositor is asked for: the chord itself, Control +
// Space for the Fn key.
KeyChord boundChord(const KeyChord& chord);

// The GlobalShortcuts portal's trigger text of a chord ("CTRL+ALT+d", "LOGO+h", "F9"), or why
// the portal cannot be asked for it.
Expected<QString, QString> portalTrigger(const KeyChord& chord);

} // namespace dictra::hotkey
