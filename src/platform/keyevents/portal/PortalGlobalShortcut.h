// SPDX-License-Identifier: MIT
#pragma once

#include "platform/keyevents/shortcut/GlobalShortcut.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QVariantMap>

namespace dictra {

// One shortcut as the GlobalShortcuts portal lists it: (id, properties).
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
using PortalShortcuts = QList<PortalShortcut>;

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut);

// The hotkey through org.freedesktop.portal.GlobalShortcuts (GNOME 48+, Plasma 6, Hyprland):
// CreateSession, then one BindShortcuts with every shortcut and its preferred trigger; the desktop
// may ask the user. A shortcut counts as bound only when the answer lists it (Plasma 5.27's portal
// answers success and binds nothing); Activated and Deactivated of this session are the press and
// release of the shortcut they name.
class PortalGlobalShortcut final : public GlobalShortcut {
    Q_OBJECT

public:
    explicit PortalGlobalShortcut(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~PortalGlobalShortcut() override;

    QString name() const override { return QStringLiteral("portal"); }
    QString refusal(const ShortcutRequest& request) const override;
    void bind(const QList<ShortcutRequest>& requests) override;
    void unbind() override;

private slots:
    void onShortcutSignal(const QDBusMessage& message);

private:
    void bindShortcuts();
    void closeSession();

    QDBusConnection m_bus;
    QList<ShortcutRequest> m_requests;
    QString m_session;
    // Each bind() counts up; answers to an older one are dropped.
    unsigned m_generation = 0;
    bool m_listening = false;
};

} // namespace dictra

Q_DECLARE_METATYPE(dictra::PortalShortcut)
