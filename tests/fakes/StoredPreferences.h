// SPDX-License-Identifier: MIT
#pragma once

// The preferences file as tests write and inspect it directly (a file an earlier run or version
// left, a value the user typed by hand): the texts and data under the table's keys.
#include "core/settings/SettingsTable.h"
#include "core/settings/file/SettingsFile.h"

#include <optional>

namespace dictra::prefs {

// Gives tests direct access to stored preferences, below the Settings class. Key names come from
// the settings table, and the read, write and remove helpers pass them straight to settingsfile,
// so a test can plant a value of an unexpected type or see exactly what was stored. The typed
// readers report a missing value and one of another type alike, as nullopt. storedLinks() at the
// end goes the other way, through Settings, to get the values as the application sees them.
inline QString keyOf(Setting setting)
{
    return QString::fromLatin1(settingstable::entry(setting).key);
}

// The keys are looked up in the table and not typed out again, so a renamed key reaches the tests
// by itself. Each constant holds the table's own pointer, not a copy of the text.
inline const char* const kHotkeyType = settingstable::entry(Setting::hotkeyType).key;
inline const char* const kPasteLastHotkey = settingstable::entry(Setting::pasteLastHotkey).key;
inline const char* const kOutputMode = settingstable::entry(Setting::outputMode).key;
inline const char* const kRestoreClipboard = settingstable::entry(Setting::restoreClipboard).key;
inline const char* const kApiKeyPrefix = settingstable::entry(Setting::apiKeyPrefix).key;
inline const char* const kLegacyApiKey = settingstable::entry(Setting::legacyApiKey).key;
inline const char* const kRecordingMode = settingstable::entry(Setting::recordingMode).key;
inline const char* const kMaxRecordingMinutes = settingstable::entry(Setting::maxRecordingMinutes).key;
inline const char* const kApiBaseUrl = settingstable::entry(Setting::apiBaseUrl).key;
inline const char* const kTranscriptionLanguage = settingstable::entry(Setting::transcriptionLanguage).key;
inline const char* const kTranscriptionModel = settingstable::entry(Setting::transcriptionModel).key;
inline const char* const kTranscriptionPrompt = settingstable::entry(Setting::transcriptionPrompt).key;
inline const char* const kInputDevice = settingstable::entry(Setting::inputDevice).key;
inline const char* const kSoundCues = settingstable::entry(Setting::soundCues).key;
inline const char* const kLaunchAtLogin = settingstable::entry(Setting::launchAtLogin).key;
inline const char* const kKeepHistory = settingstable::entry(Setting::keepHistory).key;
inline const char* const kHistoryRetentionDays = settingstable::entry(Setting::historyRetentionDays).key;
inline const char* const kReplacements = settingstable::entry(Setting::replacements).key;
inline const char* const kSnippets = settingstable::entry(Setting::snippets).key;
inline const char* const kTranscriptionModelMigratedFrom =
    settingstable::entry(Setting::transcriptionModelMigratedFrom).key;
inline const char* const kHotkeyBindingSeen = settingstable::entry(Setting::hotkeyBindingSeen).key;
inline const char* const kLiveTranscription = settingstable::entry(Setting::liveTranscription).key;
inline const char* const kCleanupEnabled = settingstable::entry(Setting::cleanupEnabled).key;
inline const char* const kCleanupBaseUrl = settingstable::entry(Setting::cleanupBaseUrl).key;
inline const char* const kCleanupModel = settingstable::entry(Setting::cleanupModel).key;
inline const char* const kCleanupStyle = settingstable::entry(Setting::cleanupStyle).key;
inline const char* const kAppStyles = settingstable::entry(Setting::appStyles).key;
inline const char* const kCleanupStyleInstructions = settingstable::entry(Setting::cleanupStyleInstructions).key;
inline const char* const kCleanupDeadlineMs = settingstable::entry(Setting::cleanupDeadlineMs).key;
// Taken from the table's default, so a test comparing against it keeps working when the default
// changes.
inline const int kDefaultCleanupDeadlineMs = settingstable::entry(Setting::cleanupDeadlineMs).defaultValue.toInt();
// Spelled out here, unlike the keys above, so a change to this name has to be made by hand.
inline constexpr auto kHistory = "dictradesk_history";

// Hands back the QVariant with its stored type, for checks where readText() or readData() would
// reduce a mismatch to nullopt.
inline QVariant readValue(const QString& key)
{
    return settingsfile::read(key);
}

inline std::optional<QString> readText(const QString& key)
{
    // The type is checked before converting, because toString() would also turn a number or a byte
    // array into text and hide that the wrong type was stored. A stored empty string still comes
    // back as a value, not as nullopt.
    const QVariant value = settingsfile::read(key);
    if (!value.isValid() || value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

inline std::optional<QByteArray> readData(const QString& key)
{
    // Equally strict the other way: text under this key gives nullopt, although toByteArray()
    // could convert it.
    const QVariant value = settingsfile::read(key);
    if (!value.isValid() || value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
}

inline void writeText(const QString& key, const QString& value)
{
    settingsfile::write(key, value);
}

// Passes on whether the write succeeded, which writeText() and writeFlag() drop; use this one
// where a test depends on the outcome.
inline bool writeData(const QString& key, const QByteArray& value)
{
    return settingsfile::write(key, value);
}

// Stores the word "true" or "false" as a string, not a bool, so a reader has to parse text.
inline void writeFlag(const QString& key, bool value)
{
    settingsfile::write(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

inline void remove(const QString& key)
{
    settingsfile::remove(key);
}

inline QString storePath()
{
    return settingsfile::path();
}

} // namespace dictra::prefs

#include "core/settings/Settings.h"
#include "ui/common/ProjectLinks.h"

namespace dictra::test {

// The links the application hands its views, from the stored settings.
inline ProjectLinks storedLinks()
{
    const Settings settings;
    // The values are matched by position, so their order must follow ProjectLinks: author page,
    // API keys page, key prefix.
    return {settings.text(Setting::authorPageUrl), settings.text(Setting::apiKeysPageUrl),
            settings.text(Setting::apiKeyPrefix)};
}

} // namespace dictra::test
