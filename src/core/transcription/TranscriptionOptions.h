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

// Every documented language, English among them, sorted by code.
std::span<const TranscriptionLanguage> languages();
bool isKnownLanguage(const QString& code);
// The language's own name ("Deutsch"), or "" for an unknown code.
QString nativeName(const QString& code);

// A model name a compatible server could accept: 1 to 100 letters, digits and . _ - : /
bool isValidModel(const QString& name);

// Turns stored settings into the options of a request. "auto" leaves the language out; an unknown
// language means English and a model name that cannot be one means the default model (both with
// a log line); the prompt is trimmed and capped at prefs::kMaxTranscriptionPromptLength.
TranscriptionOptions fromSettings(const QString& language, const QString& prompt, const QString& model);
// The same for the stored preferences; the words the user's replacements write are added to the
// vocabulary (vocabularyWith).
TranscriptionOptions fromPreferences();

// The vocabulary with each of words added that it does not hold yet (ignoring case), separated
// by ", ", as long as the whole stays within prefs::kMaxTranscriptionPromptLength. A word with a
// comma or a line break in it is left out: it would not stay one entry.
QString vocabularyWith(const QString& vocabulary, const QStringList& words);

} // namespace transcriptionoptions
} // namespace dictra
