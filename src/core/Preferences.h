// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>

namespace dictra {

// The per-user preference store (QSettings, organisation and application "DictraDesk").
// There is no settings object in memory: each component reads the key it needs at its own
// moment and writers write through at once (every write is synced to disk before it returns).
// Readers apply the defaults. Safe to use from any thread.
namespace prefs {

inline constexpr auto kHotkeyType = "hotkeyType";
inline constexpr auto kOutputMode = "outputMode";
// Set once a compositor key binding has run `dictradesk start`, `stop` or `toggle`.
inline constexpr auto kHotkeyBindingSeen = "hotkeyBindingSeen";
inline constexpr auto kHistory = "dictradesk_history";
inline constexpr auto kLegacyApiKey = "dictradesk_api_key";
inline constexpr auto kApiBaseUrl = "apiBaseURL";
inline constexpr auto kApiKeyPrefix = "apiKeyPrefix";
inline constexpr auto kApiKeysPageUrl = "apiKeysPageURL";
inline constexpr auto kAuthorPageUrl = "authorPageURL";
inline constexpr auto kHelpPageUrl = "helpPageURL";
inline constexpr auto kTranscriptionLanguage = "transcriptionLanguage";
inline constexpr auto kTranscriptionPrompt = "transcriptionPrompt";
inline constexpr auto kTranscriptionModel = "transcriptionModel";
// The retired model a stored choice was moved away from, once (its presence means "done").
inline constexpr auto kTranscriptionModelMigratedFrom = "transcriptionModelMigratedFrom";
// The last lifecycle check of the model: which model at which service address, when (ISO 8601,
// UTC), the shutdown date the service gave ("YYYY-MM-DD", empty for none), and when the user was
// last told of it.
inline constexpr auto kModelCheckModel = "modelCheckModel";
inline constexpr auto kModelCheckAddress = "modelCheckAddress";
inline constexpr auto kModelCheckedAt = "modelCheckedAt";
inline constexpr auto kModelShutdownDate = "modelShutdownDate";
inline constexpr auto kModelShutdownNotifiedAt = "modelShutdownNotifiedAt";
inline constexpr auto kPasteChords = "pasteChords";
inline constexpr auto kRestoreClipboard = "restoreClipboard";
inline constexpr auto kLaunchAtLogin = "launchAtLogin";
// How many days of history entries are kept (0: all of them), and whether entries are kept at all.
inline constexpr auto kHistoryRetentionDays = "historyRetentionDays";
inline constexpr auto kKeepHistory = "keepHistory";
inline constexpr auto kCleanupEnabled = "cleanupEnabled";
inline constexpr auto kCleanupBaseUrl = "cleanupBaseURL";
inline constexpr auto kCleanupModel = "cleanupModel";
inline constexpr auto kCleanupDeadlineMs = "cleanupDeadlineMs";
// Editing the selected text by a spoken instruction (through the clean-up's chat service).
inline constexpr auto kEditEnabled = "editEnabled";
inline constexpr auto kEditHotkey = "editHotkey";
inline constexpr auto kEditDeadlineMs = "editDeadlineMs";
// The user's replacements and snippets: one text each, an entry a line (core/text/TextRules.h).
inline constexpr auto kReplacements = "replacements";
inline constexpr auto kSnippets = "snippets";
inline constexpr auto kLiveTranscription = "liveTranscription";

inline constexpr auto kDefaultApiBaseUrl = "https://api.openai.com";
inline constexpr auto kDefaultApiKeyPrefix = "sk-";
inline constexpr auto kDefaultApiKeysPageUrl = "https://platform.openai.com/api-keys";
inline constexpr auto kDefaultAuthorPageUrl = "https://dictradesk.org";
inline constexpr auto kDefaultHelpPageUrl = "https://dictradesk.org/help";
inline constexpr auto kDefaultTranscriptionLanguage = "en";
inline constexpr int kDefaultHistoryRetentionDays = 7;
// The retention choices offered; 0 keeps every entry.
inline constexpr int kHistoryRetentionChoices[] = {7, 30, 90, 365, 0};
// The stored language that leaves the choice to the service.
inline constexpr auto kAutomaticLanguage = "auto";
// Several languages are stored as their codes joined by commas: "de,en".
inline constexpr auto kLanguageSeparator = ",";
// The model when none is stored: on OpenAI's service, and on a compatible server (the name
// every earlier version sent).
inline constexpr auto kOpenAiTranscriptionModel = "gpt-transcribe";
// The model of live dictations (streamed while the user speaks).
inline constexpr auto kOpenAiLiveTranscriptionModel = "gpt-live-transcribe";
inline constexpr auto kCompatibleTranscriptionModel = "gpt-4o-transcribe";
inline constexpr auto kDefaultCleanupModel = "gpt-6-luna";
inline constexpr int kDefaultCleanupDeadlineMs = 2500;
inline constexpr int kMinCleanupDeadlineMs = 100;
inline constexpr int kMaxCleanupDeadlineMs = 30000;
inline constexpr auto kDefaultEditHotkey = "ctrl+shift+space";
inline constexpr int kDefaultEditDeadlineMs = 8000;
inline constexpr int kMinEditDeadlineMs = 500;
inline constexpr int kMaxEditDeadlineMs = 120000;
// The longest vocabulary text sent along, in characters (code points) of the text as typed
// (the service reads about 224 tokens of it).
inline constexpr int kMaxTranscriptionPromptLength = 800;

std::optional<QString> readText(const QString& key);
std::optional<QByteArray> readData(const QString& key);
void writeText(const QString& key, const QString& value);
// The stored value as it is, of whatever type the file gives it; invalid when there is none.
QVariant readValue(const QString& key);
// False when the value did not reach the file (a read-only or full settings folder).
bool writeData(const QString& key, const QByteArray& value);
void remove(const QString& key);

// The file that holds the preferences (for backups kept beside it, and for tests).
QString storePath();

// Settings with a default; an empty stored text counts as missing.
QString apiBaseUrl();   // DICTRADESK_API_BASE_URL overrides the stored value
QString apiKeyPrefix(); // "sk-"
QString apiKeysPageUrl();
QString authorPageUrl();
QString helpPageUrl();

// Dictation settings, stored as typed; TranscriptionOptions validates them for the request.
QString transcriptionLanguage(); // "en"; "auto" lets the service detect the language; "de,en"
QString transcriptionPrompt();   // "" ; cut to kMaxTranscriptionPromptLength characters
// The stored model, trimmed; "" when none is stored (the default then depends on the service:
// transcriptionmodels::defaultFor).
QString transcriptionModel();

// On/off settings are stored as the texts "true" and "false"; anything else reads as fallback.
bool readFlag(const QString& key, bool fallback);
void writeFlag(const QString& key, bool value);
bool restoreClipboard();  // false
bool launchAtLogin();     // false
bool keepHistory();       // true
bool liveTranscription(); // false: words shown while the user speaks (a Realtime session)

// The stored retention when it is one of kHistoryRetentionChoices, else 7.
int historyRetentionDays();
void setHistoryRetentionDays(int days);

// The clean-up of the transcript by a chat model (off unless chosen).
bool cleanupEnabled();    // false
QString cleanupBaseUrl(); // the transcription's address (apiBaseUrl()) unless one is stored
QString cleanupModel();   // "gpt-6-luna"
int cleanupDeadlineMs();  // 2500, kept within kMinCleanupDeadlineMs..kMaxCleanupDeadlineMs

// Edit selection (off unless chosen); its hotkey as stored (the default when none is stored).
bool editEnabled();   // false
QString editHotkey(); // "ctrl+shift+space"
int editDeadlineMs(); // 8000, kept within kMinEditDeadlineMs..kMaxEditDeadlineMs

// The characters of a text as the limits count them: Unicode code points, so that an emoji
// or any other character beyond the first plane counts once, as it was typed.
qsizetype characterCount(const QString& text);
// A text cut to at most maxLength characters (code points).
QString capped(const QString& text, int maxLength);

} // namespace prefs
} // namespace dictra
