#include "ui/settings/SettingsDraft.h"

#include "core/APIKeyStore.h"
#include "core/Preferences.h"
#include "core/hotkey/HotkeyManager.h"

namespace dictra {

SettingsDraft SettingsDraft::load(const HotkeyManager& hotkeys, const APIKeyStore& keys)
{
    SettingsDraft draft;
    draft.apiKey = keys.load().value_or(QString());
    draft.hotkey = hotkeys.currentHotkey();
    draft.outputMode = outputmode::current();
    return draft;
}

SettingsDraft::KeyOutcome SettingsDraft::save(HotkeyManager& hotkeys, APIKeyStore& keys) const
{
    KeyOutcome outcome = KeyOutcome::untouched;
    if (!apiKey.isEmpty())
        outcome = keys.save(apiKey) ? KeyOutcome::stored : KeyOutcome::refused;
    hotkeys.setHotkey(hotkey);
    prefs::writeText(QString::fromLatin1(prefs::kOutputMode), outputmode::rawValue(outputMode));
    return outcome;
}

void SettingsDraft::resetToDefaults()
{
    hotkey = HotkeyType::controlSpace;
    outputMode = OutputMode::paste;
}

} // namespace dictra
