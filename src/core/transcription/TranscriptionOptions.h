// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <optional>
#include <span>

namespace dictra {

// What a dictation asks of the service beside the audio: the language (none lets the service
// detect it), a vocabulary text with names and jargon (sent as the prompt when not empty), and
// the model.
struct TranscriptionOptions {
    std::optional<QString> language; // ISO 639-1 code, e.g. "en"
    QString prompt;
    QString model;

    bool operator==(const TranscriptionOptions& other) const = default;

    // English, no prompt, the default model: what a dictation sends unless the user chose otherwise.
    static TranscriptionOptions standard();
};

// A language the service documents, by its code and its name in that language.
struct TranscriptionLanguage {
    const char* code;
    const char* nativeName; // UTF-8
};

namespace transcriptionoptions {

inline constexpr auto kDefaultLanguage = "en";
inline constexpr auto kDefaultModel = "gpt-4o-transcribe";
// The language that leaves the choice to the service.
inline constexpr auto kAutomaticLanguage = "auto";
// The longest vocabulary text sent along (the service reads about 224 tokens of it).
inline constexpr int kMaxPromptLength = 800;

// A text cut to at most maxLength UTF-16 units without splitting a surrogate pair.
QString capped(const QString& text, int maxLength);

// Every documented language, English among them, sorted by code.
std::span<const TranscriptionLanguage> languages();
bool isKnownLanguage(const QString& code);
// The language's own name ("Deutsch"), or "" for an unknown code.
QString nativeName(const QString& code);

// A model name a compatible server could accept: 1 to 100 letters, digits and . _ - : /
bool isValidModel(const QString& name);

// Turns stored settings into the options of a request. "auto" leaves the language out; an unknown
// language means English and a model name that cannot be one means the default model (both with
// a log line); the prompt is trimmed and capped at kMaxPromptLength.
TranscriptionOptions fromSettings(const QString& language, const QString& prompt, const QString& model);

} // namespace transcriptionoptions
} // namespace dictra
