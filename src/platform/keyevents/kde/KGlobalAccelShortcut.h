// SPDX-License-Identifier: MIT
#pragma once

#include "platform/keyevents/shortcut/GlobalShortcut.h"

#include <QDBusConnection>
#include <QStringList>

namespace dictra {

// The hotkey through KDE's kglobalaccel daemon (Plasma 5.27, whose portal binds nothing): the
// action is registered (doRegister), the component's object found (getComponent) and its
// globalShortcutPressed / globalShortcutReleased signals listened to before the key is set
// (setShortcut). kglobalaccel answers with the key it really gave the action: none, or another,
// means the key belongs to someone else (Alt + Space to KRunner, for instance). unbind() marks
// the action inactive, so the key works for others while DictraDesk is not running.
class KGlobalAccelShortcut final : public GlobalShortcut {
    Q_OBJECT

public:
    // componentName: the component's id in KDE's shortcut settings (the desktop file's name).
    explicit KGlobalAccelShortcut(QDBusConnection bus = QDBusConnection::sessionBus(),
                                  QString componentName = QStringLiteral("org.dictradesk.DictraDesk"),
                                  QObject* parent = nullptr);
    ~KGlobalAccelShortcut() override;

    QString name() const override { return QStringLiteral("kglobalaccel"); }
    QString refusal(const ShortcutRequest& request) const override;
    void bind(const ShortcutRequest& request) override;
    void unbind() override;

private slots:
    void onPressed(const QString& component, const QString& action, qlonglong timestamp);
    void onReleased(const QString& component, const QString& action, qlonglong timestamp);

private:
    // [component, action, component's friendly name, action's friendly name]
    QStringList actionId() const;
    void findComponent(unsigned generation);
    void setShortcut(unsigned generation);
    void listenAt(const QString& componentPath);

    QDBusConnection m_bus;
    QString m_component;
    ShortcutRequest m_request;
    QString m_componentPath;
    unsigned m_generation = 0;
    bool m_active = false;
};

} // namespace dictra
