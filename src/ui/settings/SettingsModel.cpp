// SPDX-License-Identifier: MIT
#include "ui/settings/SettingsModel.h"

#include "core/APIKeyStore.h"
#include "core/settings/Settings.h"
#include "ui/common/Autostart.h"
#include "ui/settings/SettingsTexts.h"

namespace dictra {

// Holds the one draft that the settings controls edit and tells them through changed() when to
// refresh. Beside it, m_loaded keeps the settings as last read, without a key, and a difference
// between the two means unsaved edits. load() fills both and fetches the key in the background;
// save() writes the draft and reads m_loaded anew. Changes made elsewhere in the store arrive at
// settingChanged(), which takes them over only while nothing is being edited or saved.
SettingsModel::SettingsModel(Settings& settings, APIKeyStore& keys, QObject* parent)
    : QObject(parent), m_settings(settings), m_keys(keys)
{
    connect(&m_settings, &Settings::changed, this, &SettingsModel::settingChanged);
}

ServiceKind SettingsModel::serviceKind() const
{
    return m_settings.serviceKind();
}

bool SettingsModel::hasUnsavedEdits() const
{
    // The key is cleared in a copy because m_loaded never has one; a typed key alone therefore
    // does not count as an unsaved edit.
    SettingsDraft draft = m_draft;
    draft.apiKey.clear();
    return draft != m_loaded;
}

void SettingsModel::settingChanged()
{
    // A reload during save() would replace the draft while its fields are still being written, and
    // one during editing would discard the user's changes.
    if (m_saving || hasUnsavedEdits())
        return;
    // load() leaves the key empty, so it is carried over by hand.
    const QString key = m_draft.apiKey;
    m_draft = SettingsDraft::load(m_settings);
    m_draft.apiKey = key;
    m_loaded = m_draft;
    m_loaded.apiKey.clear();
    emit changed();
}

void SettingsModel::load()
{
    m_draft = SettingsDraft::load(m_settings);
    m_loaded = m_draft;
    m_keyRefused = false;
    m_autostartFailed = false;
    m_keyLoading = true;
    m_keyTyped = false;
    // Numbers each load so that a late answer can be recognised: if a second load starts before
    // the first key arrives, the first finds 1 against 2 and is dropped.
    const quint64 load = ++m_loads;
    m_keys.loadInBackground().then(this, [this, load](const std::optional<QString>& key) {
        if (load != m_loads)
            return; // a later load is under way
        m_keyLoading = false;
        // A key typed while the read was under way wins over the stored one.
        if (!m_keyTyped)
            m_draft.apiKey = key.value_or(QString());
        emit changed();
    });
    emit changed();
}

SettingsDraft::SaveOutcome SettingsModel::save()
{
    // The writes below can each raise Settings::changed; the flag keeps settingChanged() from
    // reacting to them.
    m_saving = true;
    const SettingsDraft::SaveOutcome outcome = m_draft.save(m_settings, m_keys);
    m_saving = false;
    m_loaded = SettingsDraft::load(m_settings);
    m_keyRefused =
        outcome.key != SettingsDraft::KeyOutcome::untouched && outcome.key != SettingsDraft::KeyOutcome::stored;
    m_keyOutcome = outcome.key;
    m_autostartFailed = outcome.autostartFailed;
    // After a failure the switch shows the real state of the entry, not the wish.
    if (m_autostartFailed)
        m_draft.launchAtLogin = autostartEnabled();
    // What the settings refused (an invalid model or address) stays in the draft as typed.
    m_loaded.apiKey.clear();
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
    // Clearing the field counts as typing too, so a pending read cannot fill it again.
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
