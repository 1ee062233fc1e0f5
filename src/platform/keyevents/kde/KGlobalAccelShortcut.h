// SPDX-License-Identifier: MIT
#pragma once

#include "platform/keyevents/shortcut/GlobalShortcut.h"

#include <QDBusConnection>
#include <QStringList>

namespace dictra {

// The hotkeys through KDE's kglobalaccel daemon (Plasma 5.27, whose portal binds nothing): each
// request is an action of one component. The actions are registered (doRegister), the
// component's object found (getComponent) and its globalShortcutPressed / globalShortcutReleased
// signals listened to before the keys are set (setShortcut; the other actions' first, so that a
// key one of them gave up is free for the main one). kglobalaccel answers with the key it really
// gave the action: none, or another, means the key belongs to someone else (Alt + Space to
// KRunner, for instance). unbind() marks the actions inactive, so the keys work for others while
// DictraDesk is not running; an action no longer asked for is unregistered, freeing its key.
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
    void bind(const QList<ShortcutRequest>& requests) override;
    void unbind() override;

private slots:
    void onPressed(const QString& component, const QString& action, qlonglong timestamp);
    void onReleased(const QString& component, const QString& action, qlonglong timestamp);

private:
    // [component, action, component's friendly name, action's friendly name]
    QStringList actionId(const ShortcutRequest& request) const;
    void findComponent(unsigned generation);
    void setShortcut(const ShortcutRequest& request, unsigned generation);
    bool asked(const QString& component, const QString& action) const;
    void listenAt(const QString& componentPath);

    QDBusConnection m_bus;
    QString m_component;
    QList<ShortcutRequest> m_requests;
    QString m_componentPath;
    unsigned m_generation = 0;
    bool m_active = false;
};

} // namespace dictra
