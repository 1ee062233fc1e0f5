// SPDX-License-Identifier: MIT
#include "core/settings/Settings.h"

#include "core/LogCategories.h"
#include "core/settings/file/SettingsFile.h"
#include "core/text/TextRules.h"

#include <QDir>
#include <QFileInfo>

namespace dictra {
namespace {

QString fileKey(Setting setting)
{
    return QString::fromLatin1(settingstable::entry(setting).key);
}

} // namespace

Settings::Settings(QObject* parent) : Settings(Source::file, parent) {}

Settings::Settings(Source source, QObject* parent) : QObject(parent), m_source(source)
{
    for (const SettingEntry& entry : settingstable::entries())
        m_seen.insert(entry.setting, value(entry.setting));
}

void Settings::refresh()
{
    for (const SettingEntry& entry : settingstable::entries()) {
        const QVariant now = value(entry.setting);
        QVariant& seen = m_seen[entry.setting];
        if (now == seen)
            continue;
        seen = now;
        emit changed(entry.setting);
    }
}

void Settings::watchFile()
{
    if (m_watcher || m_source == Source::defaults)
        return;
    const QFileInfo file(settingsfile::path());
    QDir().mkpath(file.absolutePath());
    m_watcher = new QFileSystemWatcher({file.absolutePath()}, this);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &Settings::refresh);
}

QVariant Settings::value(Setting setting) const
{
    if (m_source == Source::defaults)
        return settingstable::entry(setting).defaultValue;
    return settingstable::decode(settingstable::entry(setting), settingsfile::read(fileKey(setting)));
}

bool Settings::setValue(Setting setting, const QVariant& value)
{
    if (m_source == Source::defaults)
        return false;
    const QString key = fileKey(setting);
    const QVariant before = settingsfile::read(key);
    const QVariant stored = settingstable::encode(settingstable::entry(setting), value);
    bool written = true;
    if (!stored.isValid()) {
        if (before.isValid())
            settingsfile::remove(key);
    } else if (before != stored || before.typeId() != stored.typeId()) {
        written = settingsfile::write(key, stored);
    }
    if (settingsfile::read(key) != before)
        emit changed(setting);
    m_seen.insert(setting, this->value(setting));
    return written;
}

void Settings::reset(Setting setting)
{
    if (m_source == Source::defaults)
        return;
    const QString key = fileKey(setting);
    if (!settingsfile::read(key).isValid())
        return;
    settingsfile::remove(key);
    emit changed(setting);
    m_seen.insert(setting, value(setting));
}

bool Settings::isStored(Setting setting) const
{
    if (m_source == Source::defaults)
        return false;
    return settingsfile::read(fileKey(setting)).isValid();
}

KeyChord Settings::hotkey() const
{
    const HotkeyType type = hotkey::fromRawValue(text(Setting::hotkeyType)).value_or(HotkeyType::controlSpace);
    if (type != HotkeyType::custom)
        return type;
    const Expected<KeyChord, QString> custom = KeyChord::fromPortableText(text(Setting::customHotkey));
    if (custom)
        return custom.value();
    qCWarning(lcHotkey).noquote() << "The custom hotkey cannot be read (" + custom.error() +
                                         "): Control + Space is used";
    return HotkeyType::controlSpace;
}

std::optional<KeyChord> Settings::pasteLastHotkey() const
{
    const QString stored = text(Setting::pasteLastHotkey);
    if (stored.isEmpty())
        return std::nullopt;
    if (const std::optional<HotkeyType> preset = hotkey::fromRawValue(stored); preset && *preset != HotkeyType::custom)
        return KeyChord(*preset);
    const Expected<KeyChord, QString> chord = KeyChord::fromPortableText(stored);
    if (chord)
        return chord.value();
    qCWarning(lcHotkey).noquote() << "The paste-again hotkey cannot be read: " + chord.error();
    return std::nullopt;
}

void Settings::setHotkey(const KeyChord& chord)
{
    if (const std::optional<HotkeyType> preset = hotkey::presetOf(chord)) {
        setValue(Setting::hotkeyType, hotkey::rawValue(*preset));
        return;
    }
    if (chord.isEmpty())
        return;
    setValue(Setting::customHotkey, chord.toPortableText());
    setValue(Setting::hotkeyType, hotkey::rawValue(HotkeyType::custom));
}

std::optional<KeyChord> Settings::editHotkey() const
{
    if (!flag(Setting::editEnabled))
        return std::nullopt;
    const QString stored = text(Setting::editHotkey);
    if (const std::optional<HotkeyType> preset = hotkey::fromRawValue(stored); preset && *preset != HotkeyType::custom)
        return KeyChord(*preset);
    const Expected<KeyChord, QString> chord = KeyChord::fromPortableText(stored);
    if (chord)
        return chord.value();
    qCWarning(lcHotkey).noquote() << "The edit hotkey cannot be read: " + chord.error();
    return std::nullopt;
}

std::chrono::milliseconds Settings::editDeadline() const
{
    return std::chrono::milliseconds(integer(Setting::editDeadlineMs));
}

RecordingMode Settings::recordingMode() const
{
    return recordingmode::fromRawValue(text(Setting::recordingMode)).value_or(RecordingMode::hold);
}

OutputMode Settings::outputMode() const
{
    return outputmode::fromRawValue(text(Setting::outputMode)).value_or(OutputMode::paste);
}

PasteChordSettings Settings::pasteChords() const
{
    return PasteChordSettings::fromJson(text(Setting::pasteChords));
}

TranscriptionOptions Settings::transcriptionOptions() const
{
    // The words the user's replacements write are added to the vocabulary.
    const QString vocabulary = transcriptionoptions::vocabularyWith(text(Setting::transcriptionPrompt),
                                                                    textrules::targetsOf(text(Setting::replacements)));
    return transcriptionoptions::fromSettings(text(Setting::transcriptionLanguage), vocabulary,
                                              text(Setting::transcriptionModel), serviceKind());
}

ServiceKind Settings::serviceKind() const
{
    return servicekind::forAddress(text(Setting::apiBaseUrl));
}

QString Settings::effectiveModel() const
{
    return transcriptionmodels::effective(text(Setting::transcriptionModel), serviceKind());
}

QString Settings::serviceAddress() const
{
    const QString override = qEnvironmentVariable("DICTRADESK_API_BASE_URL").trimmed();
    return override.isEmpty() ? text(Setting::apiBaseUrl) : override;
}

QString Settings::cleanupAddress() const
{
    const QString stored = text(Setting::cleanupBaseUrl);
    return stored.isEmpty() ? serviceAddress() : stored;
}

std::chrono::milliseconds Settings::cleanupDeadline() const
{
    return std::chrono::milliseconds(integer(Setting::cleanupDeadlineMs));
}

cleanup::StyleSettings Settings::cleanupStyles() const
{
    return {text(Setting::appStyles),
            cleanup::styleFromKey(text(Setting::cleanupStyle)).value_or(cleanup::kDefaultStyle),
            text(Setting::cleanupStyleInstructions)};
}

std::optional<transcriptionmodels::Migration> Settings::migrateRetiredModel()
{
    const std::optional<transcriptionmodels::Migration> moved = transcriptionmodels::migrationFor(
        text(Setting::transcriptionModel), isStored(Setting::transcriptionModelMigratedFrom), serviceKind());
    if (moved) {
        setValue(Setting::transcriptionModel, moved->to);
        setValue(Setting::transcriptionModelMigratedFrom, moved->from);
    }
    return moved;
}

QByteArray Settings::inputDevice() const
{
    return text(Setting::inputDevice).toUtf8();
}

std::chrono::minutes Settings::maximumLength() const
{
    return std::chrono::minutes(integer(Setting::maxRecordingMinutes));
}

} // namespace dictra
