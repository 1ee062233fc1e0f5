// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace dictra {

// Appends "[<local time, medium style>] <message>\n" to the debug log, the message cut to 4 KiB.
// The file is opened once and kept open; it is opened again when it was removed or replaced.
// Past 10 MiB it is renamed to "<name>.1" (replacing an older one only if that is a regular file
// of ours; else the log is emptied) and a new one begins. The default path is
// /tmp/dictradesk_debug.log; DICTRADESK_DEBUG_LOG points it elsewhere. The file is created 0600, never through a
// symbolic link, and is refused when another user owns it (or it is no regular file): the log
// then goes to a per-user file, $XDG_RUNTIME_DIR/dictradesk_debug.log or else
// $XDG_STATE_HOME/DictraDesk/dictradesk_debug.log, which says so in its first line, and one
// line on standard error says so too. Safe to call from any thread.
void logToFile(const QString& message);

// The path logToFile() writes to (the per-user one once the usual one was refused).
QString debugLogPath();

// Routes every Qt message (the qCInfo/qCWarning lines of each module's logging category, and
// Qt's own) into the debug log as "[category] message", so that the program has one log. Fatal
// and critical messages also go to standard error. Call once, first thing in main().
void installLogMessageHandler();

// One trace line on standard output (the controller's "[DictraDesk] ..." lines).
void printTrace(const QString& line);

// A flag as the log lines write it.
inline QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace dictra
