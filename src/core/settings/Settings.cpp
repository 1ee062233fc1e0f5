// SPDX-License-Identifier: MIT
#include "core/settings/Settings.h"

#include "core/settings/file/SettingsFile.h"

namespace dictra {
namespace {

QString fileKey(Setting setting)
{
    return QString::fromLatin1(settingstable::entry(setting).key);
}

} // namespace

Settings::Settings(QObject* parent) : QObject(parent) {}

QVariant Settings::value(Setting setting) const
{
    return settingstable::decode(settingstable::entry(setting), settingsfile::read(fileKey(setting)));
}

bool Settings::setValue(Setting setting, const QVariant& value)
{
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
    return written;
}

void Settings::reset(Setting setting)
{
    const QString key = fileKey(setting);
    if (!settingsfile::read(key).isValid())
        return;
    settingsfile::remove(key);
    emit changed(setting);
}

bool Settings::isStored(Setting setting) const
{
    return settingsfile::read(fileKey(setting)).isValid();
}

HotkeyType Settings::hotkey() const
{
    return hotkey::fromRawValue(text(Setting::hotkeyType)).value_or(HotkeyType::controlSpace);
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
    return transcriptionoptions::fromSettings(text(Setting::transcriptionLanguage), text(Setting::transcriptionPrompt),
                                              text(Setting::transcriptionModel));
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
