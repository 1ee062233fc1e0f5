// SPDX-License-Identifier: MIT
#include "core/settings/SettingsTable.h"

#include "core/cleanup/CleanupStyle.h"
#include "core/controller/DictationController.h"
#include "core/history/HistoryStore.h"
#include "core/hotkey/HotkeyManager.h"
#include "core/output/OutputDispatcher.h"
#include "core/transcription/TranscriptionOptions.h"

#include <QHash>
#include <vector>

namespace dictra::settingstable {
namespace {

QStringList hotkeyChoices()
{
    QStringList raw;
    for (const HotkeyType type : hotkey::allCases)
        raw.append(hotkey::rawValue(type));
    raw.append(hotkey::rawValue(HotkeyType::custom));
    return raw;
}

QStringList outputChoices()
{
    QStringList raw;
    for (const OutputMode mode : outputmode::allCases)
        raw.append(outputmode::rawValue(mode));
    return raw;
}

SettingEntry row(Setting setting, const char* key, SettingType type, StoredForm form, QVariant fallback)
{
    SettingEntry entry;
    entry.setting = setting;
    entry.key = key;
    entry.type = type;
    entry.form = form;
    entry.defaultValue = std::move(fallback);
    return entry;
}

SettingEntry text(Setting setting, const char* key, const QString& fallback, bool emptyIsUnset = true)
{
    SettingEntry entry = row(setting, key, SettingType::text, StoredForm::text, fallback);
    entry.emptyIsUnset = emptyIsUnset;
    return entry;
}

SettingEntry choice(Setting setting, const char* key, const QString& fallback, QStringList choices)
{
    SettingEntry entry = row(setting, key, SettingType::choice, StoredForm::text, fallback);
    entry.choices = std::move(choices);
    return entry;
}

SettingEntry flag(Setting setting, const char* key, bool fallback, StoredForm form)
{
    return row(setting, key, SettingType::flag, form, fallback);
}

std::vector<SettingEntry> makeTable()
{
    const TranscriptionOptions standard = TranscriptionOptions::standard();
    std::vector<SettingEntry> table;
    table.push_back(
        choice(Setting::hotkeyType, "hotkeyType", hotkey::rawValue(HotkeyType::controlSpace), hotkeyChoices()));
    table.push_back(
        choice(Setting::recordingMode, "recordingMode", recordingmode::rawValue(RecordingMode::hold),
               {recordingmode::rawValue(RecordingMode::hold), recordingmode::rawValue(RecordingMode::toggle)}));
    table.push_back(
        choice(Setting::outputMode, "outputMode", outputmode::rawValue(OutputMode::paste), outputChoices()));

    SettingEntry language = text(Setting::transcriptionLanguage, "transcriptionLanguage", *standard.language);
    language.trimmed = true;
    table.push_back(language);
    SettingEntry prompt = text(Setting::transcriptionPrompt, "transcriptionPrompt", QString(), false);
    prompt.maximum = transcriptionoptions::kMaxPromptLength;
    table.push_back(prompt);
    // No stored model means the service's default (transcriptionmodels::defaultFor).
    SettingEntry model = text(Setting::transcriptionModel, "transcriptionModel", QString(), false);
    model.trimmed = true;
    table.push_back(model);

    table.push_back(text(Setting::apiBaseUrl, "apiBaseURL", QStringLiteral("https://api.openai.com")));
    table.push_back(text(Setting::apiKeyPrefix, "apiKeyPrefix", QStringLiteral("sk-")));
    table.push_back(
        text(Setting::apiKeysPageUrl, "apiKeysPageURL", QStringLiteral("https://platform.openai.com/api-keys")));
    table.push_back(text(Setting::authorPageUrl, "authorPageURL", QStringLiteral("https://dictradesk.org")));
    table.push_back(text(Setting::helpPageUrl, "helpPageURL", QStringLiteral("https://dictradesk.org/help")));

    // JSON: {"default": "ctrl+v", "applications": {"myterm": "ctrl+shift+v"}} (PasteChordSettings).
    table.push_back(text(Setting::pasteChords, "pasteChords", QString(), false));
    table.push_back(flag(Setting::restoreClipboard, "restoreClipboard", false, StoredForm::trueFalse));
    table.push_back(flag(Setting::launchAtLogin, "launchAtLogin", false, StoredForm::trueFalse));
    // The chosen microphone's id; empty (no entry) for the system default.
    table.push_back(text(Setting::inputDevice, "inputDevice", QString()));
    table.push_back(flag(Setting::soundCues, "soundCues", false, StoredForm::onOff));

    SettingEntry minutes = row(Setting::maxRecordingMinutes, "maxRecordingMinutes", SettingType::integer,
                               StoredForm::number, DictationController::kDefaultMaxMinutes);
    minutes.minimum = 1;
    minutes.maximum = DictationController::kMaxMaxMinutes;
    table.push_back(minutes);

    // Set once a compositor key binding has run `dictradesk start`, `stop` or `toggle`.
    table.push_back(flag(Setting::hotkeyBindingSeen, "hotkeyBindingSeen", false, StoredForm::marker));
    // What the remote desktop portal gave to skip its dialog next time.
    SettingEntry token = text(Setting::remoteDesktopRestoreToken, "remoteDesktopRestoreToken", QString());
    token.secret = true;
    table.push_back(token);
    // The key as versions before the keyring stored it; read once and removed.
    SettingEntry legacyKey = text(Setting::legacyApiKey, "dictradesk_api_key", QString());
    legacyKey.secret = true;
    table.push_back(legacyKey);
    // The retired model a stored choice was moved away from, once (its presence means "done").
    table.push_back(text(Setting::transcriptionModelMigratedFrom, "transcriptionModelMigratedFrom", QString()));

    // How many days of history entries are kept (0: all of them), and whether any are kept.
    SettingEntry retention = row(Setting::historyRetentionDays, "historyRetentionDays", SettingType::integer,
                                 StoredForm::number, HistoryStore::kDefaultRetentionDays);
    for (const int days : HistoryStore::kRetentionChoices)
        retention.choices.append(QString::number(days));
    retention.minimum = 0;
    retention.maximum = 365;
    retention.trimmed = true;
    table.push_back(retention);
    table.push_back(flag(Setting::keepHistory, "keepHistory", true, StoredForm::trueFalse));
    // The user's replacements and snippets: one text each, an entry a line (core/text/TextRules.h).
    table.push_back(text(Setting::replacements, "replacements", QString(), false));
    table.push_back(text(Setting::snippets, "snippets", QString(), false));
    // Words shown while the user speaks (a Realtime session beside the recording).
    table.push_back(flag(Setting::liveTranscription, "liveTranscription", false, StoredForm::trueFalse));
    // The clean-up of the transcript by a chat model: off unless chosen; its service's address
    // (none: the transcription's), the chat model, and how long the pass may take.
    table.push_back(flag(Setting::cleanupEnabled, "cleanupEnabled", false, StoredForm::trueFalse));
    SettingEntry cleanupAddress = text(Setting::cleanupBaseUrl, "cleanupBaseURL", QString());
    cleanupAddress.trimmed = true;
    table.push_back(cleanupAddress);
    SettingEntry cleanupModel = text(Setting::cleanupModel, "cleanupModel", QStringLiteral("gpt-6-luna"));
    cleanupModel.trimmed = true;
    table.push_back(cleanupModel);
    SettingEntry deadline =
        row(Setting::cleanupDeadlineMs, "cleanupDeadlineMs", SettingType::integer, StoredForm::number, 2500);
    deadline.minimum = 100;
    deadline.maximum = 30000;
    deadline.trimmed = true;
    table.push_back(deadline);
    // The chord that pastes the last transcription again: a preset's raw value, any chord's
    // portable text ("Ctrl+Alt+V"), or none (empty). Settings::pasteLastHotkey() reads it.
    SettingEntry pasteLast = text(Setting::pasteLastHotkey, "pasteLastHotkey", QString());
    pasteLast.trimmed = true;
    table.push_back(pasteLast);
    // The dictation's own chord while hotkeyType is "custom", in QKeySequence's portable text.
    SettingEntry custom = text(Setting::customHotkey, "customHotkey", QString());
    custom.trimmed = true;
    table.push_back(custom);
    // Edit selection by a spoken instruction, through the clean-up's chat service: off unless
    // chosen; its chord (a chord's portable text) and how long an edit may take at least (longer
    // selections take longer: edit::deadlineFor).
    table.push_back(flag(Setting::editEnabled, "editEnabled", false, StoredForm::trueFalse));
    SettingEntry editHotkey = text(Setting::editHotkey, "editHotkey", QStringLiteral("Ctrl+Shift+Space"));
    editHotkey.trimmed = true;
    table.push_back(editHotkey);
    SettingEntry editDeadline =
        row(Setting::editDeadlineMs, "editDeadlineMs", SettingType::integer, StoredForm::number, 8000);
    editDeadline.minimum = 500;
    editDeadline.maximum = 120000;
    editDeadline.trimmed = true;
    table.push_back(editDeadline);
    // The clean-up's style: the default one (any other stored name reads as natural), the styles
    // per application ("application => style" a line) and the user's own instructions.
    QStringList styles;
    for (const cleanup::Style style : cleanup::allStyles())
        styles << cleanup::styleKey(style);
    table.push_back(choice(Setting::cleanupStyle, "cleanupStyle", cleanup::styleKey(cleanup::kDefaultStyle), styles));
    table.push_back(text(Setting::appStyles, "appStyles", QString(), false));
    SettingEntry instructions = text(Setting::cleanupStyleInstructions, "cleanupStyleInstructions", QString(), false);
    instructions.maximum = int(cleanup::kMaxInstructionsLength);
    instructions.trimmed = true;
    table.push_back(instructions);
    return table;
}

const std::vector<SettingEntry>& table()
{
    static const std::vector<SettingEntry> rows = makeTable();
    return rows;
}

// Text limits count characters (code points), as the settings surfaces show them.
QString cappedText(const QString& text, int maxLength)
{
    return maxLength <= 0 ? text : transcriptionoptions::capped(text, maxLength);
}

} // namespace

std::span<const SettingEntry> entries()
{
    return table();
}

const SettingEntry& entry(Setting setting)
{
    const auto& rows = table();
    return rows[static_cast<std::size_t>(setting)];
}

const SettingEntry* find(const QString& key)
{
    for (const SettingEntry& row : table()) {
        if (key == QLatin1String(row.key))
            return &row;
    }
    return nullptr;
}

QVariant decode(const SettingEntry& entry, const QVariant& stored)
{
    const bool isText = stored.isValid() && stored.typeId() == QMetaType::QString;
    const QString raw = isText ? stored.toString() : QString();
    switch (entry.type) {
    case SettingType::text: {
        if (!isText)
            return entry.defaultValue;
        const QString value = entry.trimmed ? raw.trimmed() : raw;
        if (entry.emptyIsUnset && value.isEmpty())
            return entry.defaultValue;
        return cappedText(value, entry.maximum);
    }
    case SettingType::choice:
        return isText && entry.choices.contains(raw) ? QVariant(raw) : entry.defaultValue;
    case SettingType::flag:
        switch (entry.form) {
        case StoredForm::marker:
            return stored.isValid();
        case StoredForm::onOff:
            if (raw == QLatin1String("on"))
                return true;
            return raw == QLatin1String("off") ? false : entry.defaultValue.toBool();
        default:
            if (raw == QLatin1String("true"))
                return true;
            return raw == QLatin1String("false") ? false : entry.defaultValue.toBool();
        }
    case SettingType::integer: {
        bool ok = false;
        const int value = (entry.trimmed ? raw.trimmed() : raw).toInt(&ok);
        if (!isText || !ok || value < entry.minimum)
            return entry.defaultValue;
        if (!entry.choices.isEmpty())
            return entry.choices.contains(QString::number(value)) ? QVariant(value) : entry.defaultValue;
        return std::min(value, entry.maximum);
    }
    }
    return entry.defaultValue;
}

QVariant encode(const SettingEntry& entry, const QVariant& value)
{
    switch (entry.type) {
    case SettingType::text: {
        QString text = value.toString();
        if (entry.trimmed)
            text = text.trimmed();
        text = cappedText(text, entry.maximum);
        if (entry.emptyIsUnset && text.isEmpty())
            return {};
        return text;
    }
    case SettingType::choice: {
        const QString text = value.toString();
        return entry.choices.contains(text) ? text : entry.defaultValue.toString();
    }
    case SettingType::flag: {
        const bool on = value.toBool();
        switch (entry.form) {
        case StoredForm::marker:
            return on ? QVariant(QStringLiteral("1")) : QVariant();
        case StoredForm::onOff:
            return on ? QStringLiteral("on") : QStringLiteral("off");
        default:
            return on ? QStringLiteral("true") : QStringLiteral("false");
        }
    }
    case SettingType::integer: {
        const int number = std::clamp(value.toInt(), entry.minimum, entry.maximum);
        if (!entry.choices.isEmpty() && !entry.choices.contains(QString::number(number)))
            return entry.defaultValue.toString();
        return QString::number(number);
    }
    }
    return {};
}

} // namespace dictra::settingstable
