// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <span>

namespace dictra {

// Every setting kept in the preferences file. A new setting is one name here and one row in
// SettingsTable.cpp; its key, default, limits and stored form are written nowhere else.
enum class Setting {
    hotkeyType,
    recordingMode,
    outputMode,
    transcriptionLanguage,
    transcriptionPrompt,
    transcriptionModel,
    apiBaseUrl,
    apiKeyPrefix,
    apiKeysPageUrl,
    authorPageUrl,
    helpPageUrl,
    pasteChords,
    restoreClipboard,
    launchAtLogin,
    inputDevice,
    soundCues,
    maxRecordingMinutes,
    hotkeyBindingSeen,
    remoteDesktopRestoreToken,
    legacyApiKey,
    transcriptionModelMigratedFrom,
    historyRetentionDays,
    keepHistory,
    replacements,
    snippets,
    liveTranscription,
    cleanupEnabled,
    cleanupBaseUrl,
    cleanupModel,
    cleanupDeadlineMs,
    pasteLastHotkey,
    customHotkey,
    editEnabled,
    editHotkey,
    editDeadlineMs,
    cleanupStyle,
    appStyles,
    cleanupStyleInstructions,
};

enum class SettingType {
    text,    // a QString
    choice,  // a QString, one of the entry's choices
    flag,    // a bool
    integer, // an int within [minimum, maximum]
};

// How a value is written in the file. The forms are those earlier versions wrote, so that a file
// of any of them reads unchanged.
enum class StoredForm {
    text,      // the text itself
    trueFalse, // "true" / "false"
    onOff,     // "on" / "off"
    number,    // the decimal digits as text
    marker,    // true is the text "1", false no entry at all
};

struct SettingEntry {
    Setting setting = Setting::hotkeyType;
    const char* key = ""; // the name in the file
    SettingType type = SettingType::text;
    StoredForm form = StoredForm::text;
    QVariant defaultValue;
    // integer: the range (a value above it reads as maximum, one below as the default), or the
    // values it may take when choices lists them (any other reads as the default);
    // text: maximum is the longest text kept (0: no limit).
    int minimum = 0;
    int maximum = 0;
    QStringList choices;       // choice: every stored value there is; integer: the values allowed
    bool emptyIsUnset = false; // text: an empty stored text reads as the default
    bool trimmed = false;      // text: surrounding spaces are dropped when read and written
    bool secret = false;       // never logged
};

namespace settingstable {

std::span<const SettingEntry> entries();
const SettingEntry& entry(Setting setting);
// The entry of a file key; nullptr when no setting has it.
const SettingEntry* find(const QString& key);

// A stored value (as the file gives it; invalid when there is none) as the entry's typed value:
// the default for a missing, mistyped or unusable one.
QVariant decode(const SettingEntry& entry, const QVariant& stored);
// A typed value as the entry stores it; invalid for "no entry" (an empty text with emptyIsUnset,
// a marker that is false). A value the entry cannot hold becomes the nearest one it can (a text
// cut to its length, an integer clamped); an unknown choice gives the default.
QVariant encode(const SettingEntry& entry, const QVariant& value);

} // namespace settingstable
} // namespace dictra
