// SPDX-License-Identifier: MIT
#pragma once

#include "core/APIKeyStore.h"
#include "core/history/HistoryStore.h"
#include "core/hotkey/HotkeyManager.h"
#include "core/settings/Settings.h"
#include "fakes/FakeClipboard.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeKeySource.h"
#include "fakes/FakeSecretStore.h"
#include "fakes/StoredPreferences.h"
#include "fakes/TestSupport.h"
#include "platform/permissions/Permissions.h"
#include "ui/settings/SettingsModel.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace dictra::test {

class FakePermissions final : public Permissions {
public:
    bool microphoneAuthorized() const override { return microphone; }
    bool keyboardAccessGranted() const override { return accessibility; }
    void requestKeyboardAccess() override {}
    void openMicrophoneSettings() override { ++microphoneOpens; }
    void openKeyboardAccessSettings() override { ++keyboardAccessOpens; }

    bool microphone = false;
    bool accessibility = false;
    int microphoneOpens = 0;
    int keyboardAccessOpens = 0;
};

// A fixed afternoon, so day labels and times are the same on every run.
inline QDateTime fixedNow()
{
    return QDateTime(QDate(2025, 3, 14), QTime(16, 30));
}

// Stores entries as the saved history; a history that does not read back whole fails the test
// (the dashboard would otherwise be checked against fewer entries than the case meant).
inline void storeHistory(const QList<TranscriptionEntry>& entries)
{
    const auto encoded = historyjson::encode(entries);
    ASSERT_TRUE(encoded.hasValue()) << "the sample history cannot be encoded";
    const QString key = QString::fromLatin1(prefs::kHistory);
    prefs::writeData(key, encoded.value());
    ASSERT_EQ(prefs::readData(key), encoded.value()) << "the sample history was not stored";
}

inline std::optional<QString> storedText(const char* key)
{
    return prefs::readText(QString::fromLatin1(key));
}

// The models behind a dashboard: a history loaded from the preferences, a hotkey monitor on a fake
// key source that follows the settings as the application makes it, the key store on a secret
// store, the one edit copy of the settings, a fake clipboard and fake permissions.
struct Models {
    explicit Models(const QList<TranscriptionEntry>& seed = {}, SecretStore* secrets = nullptr)
        : clock(fixedNow()), secretStore(secrets ? secrets : &fakeSecrets)
    {
        if (!seed.isEmpty()) {
            // A fresh database, so that the seed moves in as the whole history.
            removeHistoryDatabase();
            storeHistory(seed);
        }
        history =
            std::make_unique<HistoryStore>(clock, HistoryStore::defaultDatabasePath(),
                                           HistoryStore::Retention{settings.integer(Setting::historyRetentionDays),
                                                                   settings.flag(Setting::keepHistory)});
        hotkeys = std::make_unique<HotkeyManager>(keySource);
        hotkeys->setHotkey(settings.hotkey());
        hotkeys->setRecordingMode(settings.recordingMode());
        QObject::connect(&settings, &Settings::changed, &settings, [this](Setting setting) {
            if (setting == Setting::hotkeyType)
                hotkeys->setHotkey(settings.hotkey());
            if (setting == Setting::recordingMode)
                hotkeys->setRecordingMode(settings.recordingMode());
        });
        keys = std::make_unique<APIKeyStore>(*secretStore, QStringLiteral("org.dictradesk.test"));
        editCopy = std::make_unique<SettingsModel>(settings, *keys);
    }

    FakeClock clock;
    FakeSecretStore fakeSecrets;
    SecretStore* secretStore;
    FakeKeySource keySource;
    FakeClipboard clipboard;
    FakePermissions permissions;
    std::unique_ptr<HistoryStore> history;
    std::unique_ptr<HotkeyManager> hotkeys;
    std::unique_ptr<APIKeyStore> keys;
    Settings settings;
    std::unique_ptr<SettingsModel> editCopy;
};

} // namespace dictra::test
