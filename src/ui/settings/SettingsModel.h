// SPDX-License-Identifier: MIT
#pragma once

#include "core/transcription/ServiceKind.h"
#include "ui/settings/SettingsDraft.h"

#include <QObject>
#include <functional>

namespace dictra {

class APIKeyStore;
class Settings;

// The settings being edited: one instance behind both the settings window and the dashboard's
// settings tab, so that an edit in one shows in the other and a save writes it once. Holds the
// draft, whether the key is shown, the messages of the last save, and the checks of the fields.
// Each surface lays it out in its own way and refreshes on changed(). A setting changed outside
// (another surface's save, the command line) comes into the draft at once unless the draft holds
// an unsaved edit.
class SettingsModel final : public QObject {
    Q_OBJECT

public:
    SettingsModel(Settings& settings, APIKeyStore& keys, QObject* parent = nullptr);

    Settings& settings() { return m_settings; }
    const Settings& settings() const { return m_settings; }
    APIKeyStore& keys() const { return m_keys; }
    // Whose service the saved address reaches (what the home tab's cost is priced by).
    ServiceKind serviceKind() const;
    // Whether the draft differs from the settings as last loaded or saved (the key aside).
    bool hasUnsavedEdits() const;

    const SettingsDraft& draft() const { return m_draft; }
    SettingsDraft::Problems problems() const { return m_draft.validate(); }

    // Fills the draft from the stores; forgets the messages of the last save. The key follows
    // from a worker thread (keyLoading() until then); a key typed meanwhile is kept.
    void load();
    bool keyLoading() const { return m_keyLoading; }
    // Writes the draft (SettingsDraft::save) and tells what the stores refused.
    SettingsDraft::SaveOutcome save();
    // Every setting but the key back to its default, in the draft only.
    void resetToDefaults();

    // Any change of the draft: edit([](SettingsDraft& d) { d.language = "de"; }).
    void edit(const std::function<void(SettingsDraft&)>& change);
    void setApiKey(const QString& key); // also clears the "refused" message

    bool showAPIKey() const { return m_showAPIKey; }
    void setShowAPIKey(bool show);

    // Beside the key field after the secure store refused a save, naming a locked or missing
    // keyring ("" otherwise).
    QString keyMessage() const;
    bool keyRefused() const { return m_keyRefused; }
    // Beside the start-at-login switch after the entry could not be written ("" otherwise).
    QString autostartMessage() const;

signals:
    void changed();
    void saved();

private:
    void settingChanged();

    Settings& m_settings;
    APIKeyStore& m_keys;
    SettingsDraft m_draft;
    SettingsDraft m_loaded; // the draft as last loaded or saved, without the key
    bool m_saving = false;
    bool m_showAPIKey = false;
    bool m_keyLoading = false;
    bool m_keyTyped = false; // since the last load
    quint64 m_loads = 0;
    bool m_keyRefused = false;
    SettingsDraft::KeyOutcome m_keyOutcome = SettingsDraft::KeyOutcome::untouched;
    bool m_autostartFailed = false;
};

} // namespace dictra
