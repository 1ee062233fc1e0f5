// SPDX-License-Identifier: MIT
#pragma once

#include "platform/notifications/Notifier.h"

#include <QObject>

namespace dictra {

// org.freedesktop.Notifications on the session bus, with the application's name and icon.
class DbusNotifier final : public QObject, public Notifier {
    Q_OBJECT

public:
    // appName: shown as the sender; iconName: an icon theme name (the application id).
    DbusNotifier(QString appName, QString iconName, QObject* parent = nullptr);

    void notify(const QString& summary, const QString& body) override;

signals:
    // The notification service took the message (id) or refused it (id 0, with the reason).
    void delivered(uint id);
    void failed(const QString& reason);

private:
    QString m_appName;
    QString m_iconName;
};

} // namespace dictra
