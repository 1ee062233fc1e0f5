// SPDX-License-Identifier: MIT
#pragma once

#include "platform/appearance/ColorSchemeSource.h"

#include <QDBusConnection>
#include <QDBusVariant>

class QDBusMessage;
class QDBusPendingCallWatcher;

namespace dictra {

// The colour scheme of org.freedesktop.appearance through the desktop portal's Settings
// interface: ReadOne, or Read on portals that lack it, then SettingChanged. 1 = dark, 2 = light,
// anything else (or no portal) = no preference.
class PortalColorScheme final : public ColorSchemeSource {
    Q_OBJECT

public:
    explicit PortalColorScheme(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    void start() override;
    ColorSchemePreference preference() const override { return m_preference; }

    // The preference a color-scheme value stands for (unwrapping nested variants).
    static ColorSchemePreference fromValue(const QVariant& value);

private slots:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void read(const QString& method);
    void onAnswer(QDBusPendingCallWatcher* watcher, const QString& method);
    void settle(ColorSchemePreference preference, bool always);

    QDBusConnection m_bus;
    ColorSchemePreference m_preference = ColorSchemePreference::none;
    bool m_answered = false;
};

} // namespace dictra
