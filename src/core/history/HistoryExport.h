// SPDX-License-Identifier: MIT
#pragma once

#include "core/history/TranscriptionEntry.h"

#include <QByteArray>
#include <QDateTime>
#include <optional>

namespace dictra::historyexport {

// The forms the history is exported in. Times are local, ISO 8601; every form is UTF-8.
//   text      per entry a line "yyyy-MM-dd HH:mm:ss", then the text with each line indented by
//             two spaces, then an empty line
//   markdown  "# DictraDesk history", a "## yyyy-MM-dd" heading per day, per entry "**HH:mm:ss**"
//             and the text as a block quote, Markdown's special characters escaped
//   json      an array of {"id", "timestamp" (with offset and milliseconds), "text", "wordCount",
//             "duration", "model", "originalText" and "style" (each only when known)}
//   csv       RFC 4180: a header line, then id,timestamp,text,wordCount,duration,model; CRLF line ends
enum class Format { text, markdown, json, csv };

std::optional<Format> formatNamed(const QString& name); // "text", "markdown", "json", "csv"
QString nameOf(Format format);
QString suffixOf(Format format); // "txt", "md", "json", "csv"

// The entries in the order given.
QByteArray write(const QList<TranscriptionEntry>& entries, Format format);

// The local time as the exports write it.
QString timestampText(const QDateTime& time, bool withMilliseconds);

} // namespace dictra::historyexport
