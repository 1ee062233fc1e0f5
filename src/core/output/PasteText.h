// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace dictra::pastetext {

// The text as it may be pasted: without control characters other than newline and tab (C0, DEL,
// C1). A carriage return becomes a newline (once for CR LF). What a terminal would take as an
// escape sequence, the end marker of a bracketed paste (ESC [201~) among them, loses its ESC and
// stays plain text.
QString withoutControlCharacters(const QString& text);

} // namespace dictra::pastetext
