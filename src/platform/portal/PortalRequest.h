// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace dictra::portal {

inline constexpr auto kService = "org.freedesktop.portal.Desktop";
inline constexpr auto kObjectPath = "/org/freedesktop/portal/desktop";

// The portal's answers in a Response: 0 success, 1 the user cancelled, 2 anything else.
enum class Response : uint { success = 0, cancelled = 1, other = 2 };

// One call of a desktop portal that answers through an org.freedesktop.portal.Request: the
// Response signal is listened to on the request's path (derived from the bus name and a fresh
// handle_token) before the call leaves, so an answer that comes at once is not missed; a portal
// that names another path in its reply is followed there. Ends in exactly one of responded() or
// failed() (the call itself returned an error), then deletes itself. Nothing waits: a dialog may
// stay open for as long as the user likes.
class PortalRequest final : public QObject {
    Q_OBJECT

public:
    PortalRequest(const QDBusConnection& bus, QObject* parent);
    ~PortalRequest() override;

    // Sends a call to interface.method at the portal's object with arguments, the last of which
    // is the options map; handle_token is added to it.
    void send(const QString& interface, const QString& method, QList<QVariant> arguments);

    // A token for handle_token or session_handle_token, unique within this process.
    static QString newToken();

signals:
    void responded(dictra::portal::Response response, const QVariantMap& results);
    void failed(const QString& error);

private slots:
    void onResponse(uint response, const QVariantMap& results);

private:
    void listenAt(const QString& path);
    void finish();

    QDBusConnection m_bus;
    QString m_path;
    bool m_done = false;
};

// A handle the portal sent as an object path or as a string (portals differ), as text.
QString objectPathText(const QVariant& value);

} // namespace dictra::portal
