// SPDX-License-Identifier: MIT
// The stored history: whatever the decoder accepts must survive encode + decode unchanged, and
// whatever it refuses comes back with a message and no entries.
#include "FuzzSupport.h"
#include "core/history/TranscriptionEntry.h"

using namespace dictra;

namespace {

// Feeds arbitrary bytes to the history decoder and checks its two outcomes. Refused input ends the
// run early, while accepted entries go through encode, decode and encode again, with entries
// compared after the first round and bytes after the second. The text built by describe serves the
// failure message.
QString describe(const QList<TranscriptionEntry>& entries)
{
    QString text;
    for (const TranscriptionEntry& e : entries) {
        // One arg call with all the strings fills the places in a single pass, so a "%3" inside an
        // entry's text stays as it is. 17 significant digits tell any two different doubles apart.
        text += QStringLiteral("%1 text=%2 ts=%3 duration=%4 words=%5\n")
                    .arg(e.id.toString(), e.text.toHtmlEscaped(), QString::number(e.timestamp.toMSecsSinceEpoch()),
                         e.duration ? QString::number(*e.duration, 'g', 17) : QStringLiteral("none"),
                         QString::number(e.wordCount));
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const historyjson::DecodeResult first = historyjson::decode(fuzz::bytesOf(data, size));
    if (!first.ok) {
        fuzz::check(first.entries.isEmpty(), "a refused history hands back no entries");
        fuzz::check(!first.error.isEmpty(), "a refused history says why");
        return 0;
    }
    fuzz::check(first.error.isEmpty(), "an accepted history carries no error", first.error);

    const auto encoded = historyjson::encode(first.entries);
    // The detail is built even when the check passes, so error() may only be read when encoding
    // failed.
    fuzz::check(encoded.hasValue(), "accepted entries can be encoded",
                encoded ? QString() : encoded.error().description);

    const historyjson::DecodeResult second = historyjson::decode(encoded.value());
    fuzz::check(second.ok, "encoded entries decode",
                second.error + QLatin1Char('\n') + QString::fromUtf8(encoded.value()));
    fuzz::check(second.entries == first.entries, "entries survive encode + decode",
                QStringLiteral("before:\n") + describe(first.entries) + QStringLiteral("after:\n") +
                    describe(second.entries));

    // Compared with the first encoding, not with the input, whose JSON may be spaced or ordered
    // differently.
    const auto again = historyjson::encode(second.entries);
    fuzz::check(again && again.value() == encoded.value(), "encoding is stable", QString::fromUtf8(encoded.value()));
    return 0;
}
