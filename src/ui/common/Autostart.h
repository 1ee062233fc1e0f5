// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace dictra {

// Starting DictraDesk at login, through the XDG autostart folder:
// $XDG_CONFIG_HOME/autostart/org.dictradesk.DictraDesk.desktop.

// The path of the user's autostart entry.
QString autostartEntryPath();
// True when the user's autostart entry exists and is not switched off (Hidden=true or
// X-GNOME-Autostart-enabled=false).
bool autostartEnabled();
// Writes the entry (from the installed template share/dictradesk/autostart/, or the copy built
// into the program) or removes it. False, with nothing half-written, when the folder or file
// cannot be written.
bool setAutostartEnabled(bool enabled);

} // namespace dictra
