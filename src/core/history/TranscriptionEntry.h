// SPDX-License-Identifier: MIT
#pragma once

#include "core/Expected.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace dictra {

// One history record.
struct TranscriptionEntry {
    QUuid id;
    QString text;
    QDateTime timestamp;
    std::optional<double> duration;
    int wordCount = 0;
    std::optional<QString> model; // the transcription model that wrote the text
    // The transcript as the service returned it, when the text kept (the one delivered) differs
    // from it, e.g. after the user's replacements; empty otherwise.
    QString originalText;
    // An edit of selected text by a spoken instruction has kind kEditKind, the instruction as
    // said and the selected text (empty when nothing was selected); text is its result. A
    // dictation has none of them.
    static constexpr auto kEditKind = "edit";
    QString kind;
    QString instruction;
    QString selection;
    bool isEdit() const { return kind == QLatin1String(kEditKind); }
    // The stored name of the clean-up style the text was written in (cleanup::styleKey); empty
    // when no style was applied.
    QString style;

    static TranscriptionEntry make(const QString& text, const QDateTime& now,
                                   std::optional<double> duration = std::nullopt,
                                   std::optional<QString> model = std::nullopt);
    // Non-empty pieces of text split at U+0020 alone.
    static int countWords(const QString& text);

    bool operator==(const TranscriptionEntry& other) const = default;
};

// The stored form: a compact JSON array, keys "id" (upper-case UUID), "text", "timestamp"
// (seconds since 2001-01-01 UTC, with fraction), "duration" (absent when none), "wordCount",
// "model" (absent when none; older versions ignore it, and a value that is no text is ignored),
// "originalText", "kind", "instruction", "selection" and "style" (the same).
namespace historyjson {

struct DecodeResult {
    bool ok = false;                   // the bytes are a JSON array
    QList<TranscriptionEntry> entries; // its usable entries, in stored order
    QString error;                     // the decoder's description when !ok
    QStringList skipped;               // one description per entry left out ("Entry 3: ...")
};

// An entry that cannot be read, or one dated after `latest` (when valid), is left out on its
// own; the others are kept.
DecodeResult decode(const QByteArray& bytes, const QDateTime& latest = {});
// Why entries could not be written as JSON.
struct EncodeError {
    qsizetype entry = 0; // the index of the entry at fault
    QString description;
};

// Fails for a duration that is not finite.
Expected<QByteArray, EncodeError> encode(const QList<TranscriptionEntry>& entries);

} // namespace historyjson
} // namespace dictra
