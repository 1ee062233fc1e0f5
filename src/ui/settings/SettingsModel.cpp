// SPDX-License-Identifier: MIT
#include "ui/settings/SettingsModel.h"

#include "core/APIKeyStore.h"
#include "ui/common/Autostart.h"
#include "ui/settings/SettingsTexts.h"

namespace dictra {

// Holds one draft of the settings and announces each change to it through changed(). Edits touch
// the draft alone; save() hands it to the stores and keeps what they refused, and keyMessage() and
// autostartMessage() build their texts from that. load() fills the draft at once except for the
// key, which a continuation adds later.
SettingsModel::SettingsModel(HotkeyManager& hotkeys, APIKeyStore& keys, QObject* parent)
    : QObject(parent), m_hotkeys(hotkeys), m_keys(keys)
{}

void SettingsModel::load()
{
    m_draft = SettingsDraft::load(m_hotkeys);
    m_keyRefused = false;
    m_autostartFailed = false;
    m_keyLoading = true;
    m_keyTyped = false;
    // Numbers this load. If load() runs twice before the first key arrives, m_loads is 2 while the
    // first continuation still holds 1, so that one returns and the second fills in the key.
    const quint64 load = ++m_loads;
    m_keys.loadInBackground().then(this, [this, load](const std::optional<QString>& key) {
        if (load != m_loads)
            return; // a later load is under way
        m_keyLoading = false;
        if (!m_keyTyped)
            m_draft.apiKey = key.value_or(QString());
        emit changed();
    });
    emit changed();
}

SettingsDraft::SaveOutcome SettingsModel::save()
{
    const SettingsDraft::SaveOutcome outcome = m_draft.save(m_hotkeys, m_keys);
    m_keyRefused =
        outcome.key != SettingsDraft::KeyOutcome::untouched && outcome.key != SettingsDraft::KeyOutcome::stored;
    m_keyOutcome = outcome.key;
    m_autostartFailed = outcome.autostartFailed;
    // After a failure the switch goes back to whether the entry is really there, not to what was
    // asked for.
    if (m_autostartFailed)
        m_draft.launchAtLogin = autostartEnabled();
    emit changed();
    emit saved();
    return outcome;
}

void SettingsModel::resetToDefaults()
{
    m_draft.resetToDefaults();
    emit changed();
}

void SettingsModel::edit(const std::function<void(SettingsDraft&)>& change)
{
    change(m_draft);
    emit changed();
}

void SettingsModel::setApiKey(const QString& key)
{
    m_draft.apiKey = key;
    // Makes a load still waiting for the key leave this text alone, even when it is empty.
    m_keyTyped = true;
    m_keyRefused = false;
    emit changed();
}

void SettingsModel::setShowAPIKey(bool show)
{
    m_showAPIKey = show;
    emit changed();
}

QString SettingsModel::keyMessage() const
{
    if (!m_keyRefused)
        return {};
    switch (m_keyOutcome) {
    case SettingsDraft::KeyOutcome::keyringLocked:
        return tr("Couldn't store the key: your keyring is locked. Unlock it and save again. Hotkey and output "
                  "mode were saved.");
    case SettingsDraft::KeyOutcome::noKeyring:
        return tr("Couldn't store the key: no keyring service is running. Start one (for example "
                  "gnome-keyring or KWallet) and save again. Hotkey and output mode were saved.");
    default:
        return settingstext::keyRefused();
    }
}

QString SettingsModel::autostartMessage() const
{
    return m_autostartFailed ? tr("Couldn't write the autostart entry in %1").arg(autostartEntryPath()) : QString();
}

} // namespace dictra
