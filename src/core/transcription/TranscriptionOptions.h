// SPDX-License-Identifier: MIT
#pragma once

#include "core/transcription/ServiceKind.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <span>

namespace dictra {

// What a dictation asks of the service beside the audio: the language (none lets the service
// detect it), a vocabulary text with names and jargon (sent as the prompt when not empty), and
// the model. The possible languages and the keywords go only to a model that takes them.
struct TranscriptionOptions {
    std::optional<QString> language; // ISO 639-1 code, e.g. "en"
    QString prompt;
    QString model;
    QStringList languages; // several possible languages (sent as `languages`)
    QStringList keywords;  // the vocabulary's entries (sent as `keywords`)

    bool operator==(const TranscriptionOptions& other) const = default;

    // English, no prompt, OpenAI's default model: what a dictation sends unless the user chose otherwise.
    static TranscriptionOptions standard();
};

// A language the service documents, by its code and its name in that language.
struct TranscriptionLanguage {
    const char* code;
    const char* nativeName; // UTF-8
};

namespace transcriptionoptions {

inline constexpr auto kDefaultLanguage = "en";
// The language that leaves the choice to the service.
inline constexpr auto kAutomaticLanguage = "auto";
// Several languages are stored as their codes joined by commas: "de,en".
inline constexpr auto kLanguageSeparator = ",";
// The longest vocabulary text sent along, in characters (code points) of the text as typed
// (the service reads about 224 tokens of it).
inline constexpr int kMaxPromptLength = 800;

// The characters of a text as the limits count them: Unicode code points, so that an emoji
// or any other character beyond the first plane counts once, as it was typed.
qsizetype characterCount(const QString& text);
// A text cut to at most maxLength characters (code points).
QString capped(const QString& text, int maxLength);

// Every documented language, English among them, sorted by code.
std::span<const TranscriptionLanguage> languages();
bool isKnownLanguage(const QString& code);
// The language's own name ("Deutsch"), or "" for an unknown code.
QString nativeName(const QString& code);

// A model name a compatible server could accept: 1 to 100 letters, digits and . _ - : /
bool isValidModel(const QString& name);

// The stored languages ("de,en", "en", "auto") as codes in their stored order: known codes
// only, each once; empty for "auto" or nothing usable.
QStringList parseLanguages(const QString& stored);
// The stored form of a choice of languages: "auto" for none.
QString joinLanguages(const QStringList& codes);
// The vocabulary's entries: split at commas and line ends, trimmed, empty ones dropped.
QStringList keywordsOf(const QString& vocabulary);

// Turns stored settings into the options of a request for a service of the given kind. "auto"
// leaves the language out; one language is sent as `language` (every server); several go as
// `languages` to a model that takes them and are left out elsewhere. An unknown language alone
// means English and a model name that cannot be one means the service's default model (both
// with a log line); no stored model means the service's default. The prompt is trimmed and
// capped at kMaxPromptLength; a model that takes keywords also gets the
// prompt's entries as keywords.
TranscriptionOptions fromSettings(const QString& language, const QString& prompt, const QString& model,
                                  ServiceKind kind = ServiceKind::compatible);

// The vocabulary with each of words added that it does not hold yet (ignoring case), separated
// by ", ", as long as the whole stays within kMaxPromptLength. A word with a
// comma or a line break in it is left out: it would not stay one entry.
QString vocabularyWith(const QString& vocabulary, const QStringList& words);

} // namespace transcriptionoptions
} // namespace dictra
