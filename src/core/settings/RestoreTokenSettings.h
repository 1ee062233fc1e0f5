// SPDX-License-Identifier: MIT
#pragma once

#include "core/settings/Settings.h"
#include "platform/portal/RestoreTokenStore.h"

namespace dictra {

// The portal's restore token, kept in the settings.
class RestoreTokenAdapter final : public portal::RestoreTokenStore {
public:
    explicit RestoreTokenAdapter(Settings& settings) : m_settings(settings) {}
    QString restoreToken() const override { return m_settings.text(Setting::remoteDesktopRestoreToken); }
    void setRestoreToken(const QString& token) override
    {
        m_settings.setValue(Setting::remoteDesktopRestoreToken, token);
    }

private:
    Settings& m_settings;
};

} // namespace dictra
