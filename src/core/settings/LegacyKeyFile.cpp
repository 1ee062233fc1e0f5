// SPDX-License-Identifier: MIT
#include "core/settings/LegacyKeyFile.h"

#include "core/settings/SettingsTable.h"
#include "core/settings/file/SettingsFile.h"

namespace dictra {
namespace {

QString legacyKey()
{
    return QString::fromLatin1(settingstable::entry(Setting::legacyApiKey).key);
}

} // namespace

std::optional<QString> LegacyKeyFile::read() const
{
    const QVariant value = settingsfile::read(legacyKey());
    if (!value.isValid() || value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

void LegacyKeyFile::remove()
{
    settingsfile::remove(legacyKey());
}

} // namespace dictra
