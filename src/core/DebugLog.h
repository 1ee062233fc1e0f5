// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace dictra {

// The program's one log. Every line goes through a logging category (core/LogCategories.h and
// the backends' own, all named "dictra.<module>...", so QT_LOGGING_RULES filters them) into the
// message handler, which writes the debug log:
//   - a line per message, "[<local time, medium style>] <message>", the message cut to 4 KiB. A
//     message that names its source ("[HistoryStore] ...") stands as it is; any other, Qt's own
//     included, reads "[<category>] message", "[<category> warning] ..." for warnings.
//   - the category "dictra.trace" (the controller's "[DictraDesk] ..." lines) goes to standard
//     output instead; fatal and critical messages go to standard error too.
// The default path is /tmp/dictradesk_debug.log; DICTRADESK_DEBUG_LOG points it elsewhere. The
// file is opened once and kept open; it is opened again when it was removed or replaced. Past
// 10 MiB it is renamed to "<name>.1" (replacing an older one only if that is a regular file of
// ours; else the log is emptied) and a new one begins. It is created 0600, never through a
// symbolic link, and is refused when another user owns it (or it is no regular file): the log
// then goes to a per-user file, $XDG_RUNTIME_DIR/dictradesk_debug.log or else
// $XDG_STATE_HOME/DictraDesk/dictradesk_debug.log, which says so in its first line, and one line
// on standard error says so too. Safe from any thread. Call once, first thing in main() (the
// test mains do so too).
void installLogMessageHandler();

// The path the debug log is written to (the per-user one once the usual one was refused).
QString debugLogPath();

// A flag as the log lines write it.
inline QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace dictra
