// SPDX-License-Identifier: MIT
#pragma once

#include "core/Expected.h"
#include "core/text/TextRules.h"

#include <variant>

namespace dictra::textrules {

// A rule file larger than this is refused whole (a dictionary of many thousand entries fits).
inline constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

// Reads a file of `from => to` lines (UTF-8; a byte-order mark is skipped). The error, for the
// user, says why the file could not be read at all; lines that cannot be read are in the result.
Expected<ParsedTextRules, QString> readFile(const QString& path);
// Writes the rules in the same form, replacing the file only once all of it is written.
Expected<std::monostate, QString> writeFile(const QString& path, const QList<TextRule>& rules);

// The rules with each of `incoming` added; one whose `from` matches an entry already there
// (ignoring case) replaces that entry in its place.
QList<TextRule> merged(const QList<TextRule>& existing, const QList<TextRule>& incoming);

} // namespace dictra::textrules
