// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace dictra::test {

// org.freedesktop.portal.Desktop on a connection of its own to the session bus (the test
// session's private bus): GlobalShortcuts, RemoteDesktop and Settings (the appearance
// color-scheme) as xdg-desktop-portal speaks them.
// Every request-style call answers at once with its request path, then sends Response on that
// path from the event loop, with the answer set for its method (0 unless told). What BindShortcuts
// returns, and whether the portal is there at all, is up to the test.
// As strict as the real portal about what it is sent: a call whose D-Bus signature is not the
// method's (a session handle sent as a string, a keycode as "u"), or that names a session this
// portal did not open for that interface (or has closed), is refused with an error and listed
// in protocolErrors(), which a test expects to be empty.
class FakePortal final : public QDBusVirtualObject {
    Q_OBJECT

public:
    FakePortal();
    ~FakePortal() override;

    // Takes the name; false when another owner has it.
    bool start();

    // The Response code for a method ("CreateSession", "BindShortcuts", "SelectDevices", "Start").
    void setResponse(const QString& method, uint response) { m_responses[method] = response; }
    // Whether BindShortcuts hands the asked shortcuts back (as GNOME 48 does) or none (Plasma 5.27).
    void setBindsShortcuts(bool binds) { m_bindsShortcuts = binds; }
    // A shortcut id BindShortcuts leaves out of its answer (as a desktop does with a trigger it
    // has given to something else).
    void setWithheldShortcut(const QString& id) { m_withheld = id; }
    void setRemoteDesktopVersion(uint version) { m_remoteDesktopVersion = version; }
    void setRestoreToken(const QString& token) { m_restoreToken = token; }
    // The color-scheme setting (absent until set); version 1 of Settings has Read only, which
    // wraps the value in a second variant.
    void setColorScheme(uint scheme) { m_colorScheme = scheme; }
    void setSettingsVersion(uint version) { m_settingsVersion = version; }
    // Changes the setting and sends SettingChanged.
    void changeColorScheme(uint scheme);
    // Settings calls so far, by method name.
    QStringList settingsCalls() const { return m_settingsCalls; }

    // Sends Activated or Deactivated for the shortcut id of the last session.
    void activate(const QString& id, bool pressed);

    QString lastSession() const { return m_lastSession; }
    // The preferred trigger of every shortcut BindShortcuts was asked for, in order.
    QStringList askedTriggers() const { return m_askedTriggers; }
    // The options of the last call of method.
    QVariantMap lastOptions(const QString& method) const { return m_lastOptions.value(method); }
    // NotifyKeyboardKeycode calls so far, as (keycode, state).
    QList<QPair<int, uint>> keys() const { return m_keys; }
    int closedSessions() const { return m_closed; }
    // Every call so far that the real portal would have refused, and why.
    QStringList protocolErrors() const { return m_protocolErrors; }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    void respond(const QDBusMessage& call, const QString& token, const QVariantMap& results);
    bool handleSettings(const QDBusMessage& message);
    // Refuses (and lists) a call whose signature is not expectedSignature; true when it did.
    bool violates(const QDBusMessage& message, const QString& expectedSignature);
    // Refuses (and lists) a call whose session handle names no open session of its interface.
    bool unknownSession(const QDBusMessage& message);

    QDBusConnection m_bus;
    QMap<QString, uint> m_responses;
    QMap<QString, QVariantMap> m_lastOptions;
    bool m_bindsShortcuts = true;
    QString m_withheld;
    uint m_remoteDesktopVersion = 1;
    QString m_restoreToken;
    std::optional<uint> m_colorScheme;
    uint m_settingsVersion = 2;
    QStringList m_settingsCalls;
    QString m_lastSession;
    QStringList m_askedTriggers;
    QList<QPair<int, uint>> m_keys;
    int m_sessions = 0;
    int m_closed = 0;
    QMap<QString, QString> m_openSessions; // session path -> the interface that opened it
    QStringList m_protocolErrors;
};

} // namespace dictra::test
