// SPDX-License-Identifier: MIT
#pragma once

#include "ui/settings/SettingsDraft.h"

#include <QObject>
#include <functional>

namespace dictra {

class APIKeyStore;
class HotkeyManager;

// The settings being edited, shared by the settings window and the dashboard's settings tab:
// the draft, whether the key is shown, the messages of the last save, and the checks of the
// fields. Each surface lays it out in its own way and refreshes on changed().
class SettingsModel final : public QObject {
    Q_OBJECT

public:
    SettingsModel(HotkeyManager& hotkeys, APIKeyStore& keys, QObject* parent = nullptr);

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
    HotkeyManager& m_hotkeys;
    APIKeyStore& m_keys;
    SettingsDraft m_draft;
    bool m_showAPIKey = false;
    bool m_keyLoading = false;
    bool m_keyTyped = false; // since the last load
    quint64 m_loads = 0;
    bool m_keyRefused = false;
    SettingsDraft::KeyOutcome m_keyOutcome = SettingsDraft::KeyOutcome::untouched;
    bool m_autostartFailed = false;
};

} // namespace dictra
