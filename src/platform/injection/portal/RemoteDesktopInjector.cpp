// SPDX-License-Identifier: MIT
#include "platform/injection/portal/RemoteDesktopInjector.h"

#include "platform/portal/PortalRequest.h"

#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QLoggingCategory>

// Obtains a keyboard session from the desktop portal by a chain of asynchronous D-Bus calls, then
// sends the paste chord through it as key events. The constructor reads the portal's version, and
// each successful answer starts the next step: createSession(), selectDevices(), startSession().
// The session handle stored by the first of these is the argument of the later calls. A failure at
// any step ends the chain in fail(), and nothing here starts it again; only a granted keyboard
// makes the state ready, which beginPaste() requires.
Q_LOGGING_CATEGORY(lcRemoteDesktop, "dictra.inject.remotedesktop", QtInfoMsg)

namespace dictra {
namespace {

constexpr auto kInterface = "org.freedesktop.portal.RemoteDesktop";
// A bit in the portal's device mask: requested as "types" in selectDevices() and tested in the
// "devices" that Start returns. The uint type matters, since QtDBus derives the D-Bus type of an
// option from its C++ type.
constexpr uint kKeyboard = 1;
// persist_mode: kept until the user revokes it.
constexpr uint kPersistUntilRevoked = 2;
// The portal version that knows persist_mode and restore_token.
constexpr uint kPersistVersion = 2;

} // namespace

// The version is read before a session is asked for, because selectDevices() decides by it which
// options to send. The watcher is a child of this object and the lambda has it as context, so an
// answer that comes after destruction calls nothing.
RemoteDesktopInjector::RemoteDesktopInjector(portal::RestoreTokenStore* tokens, QDBusConnection bus, QObject* parent)
    : QObject(parent), m_tokens(tokens), m_bus(std::move(bus))
{
    QDBusMessage get =
        QDBusMessage::createMethodCall(QLatin1String(portal::kService), QLatin1String(portal::kObjectPath),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QLatin1String(kInterface) << QStringLiteral("version");
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *done;
        if (reply.isError()) {
            fail(State::unavailable, reply.error().message());
            return;
        }
        createSession(reply.value().variant().toUInt());
    });
}

RemoteDesktopInjector::~RemoteDesktopInjector()
{
    // The handle is set as soon as CreateSession answers, so a session that was refused later on
    // is closed here too. It is empty only if no handle ever arrived.
    if (m_session.isEmpty())
        return;
    const QDBusMessage close =
        QDBusMessage::createMethodCall(QLatin1String(portal::kService), m_session,
                                       QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close"));
    m_bus.asyncCall(close);
}

void RemoteDesktopInjector::createSession(uint version)
{
    auto* request = new portal::PortalRequest(m_bus, this);
    connect(request, &portal::PortalRequest::failed, this,
            [this](const QString& error) { fail(State::unavailable, error); });
    connect(request, &portal::PortalRequest::responded, this,
            [this, version](portal::Response response, const QVariantMap& results) {
                m_session = portal::objectPathText(results.value(QStringLiteral("session_handle")));
                // A success without a handle counts as a failure too, since SelectDevices and
                // Start have to name the session.
                if (response != portal::Response::success || m_session.isEmpty()) {
                    fail(State::unavailable, QStringLiteral("CreateSession answered %1").arg(uint(response)));
                    return;
                }
                selectDevices(version);
            });
    request->send(QLatin1String(kInterface), QStringLiteral("CreateSession"),
                  {QVariantMap{{QStringLiteral("session_handle_token"), portal::PortalRequest::newToken()}}});
}

void RemoteDesktopInjector::selectDevices(uint version)
{
    QVariantMap options{{QStringLiteral("types"), kKeyboard}};
    // A version 1 portal gets "types" alone; from version 2 on the grant is asked to persist, and
    // a token from an earlier run is handed back if there is one.
    if (version >= kPersistVersion) {
        options.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
        if (const QString token = m_tokens ? m_tokens->restoreToken() : QString(); !token.isEmpty())
            options.insert(QStringLiteral("restore_token"), token);
    }
    auto* request = new portal::PortalRequest(m_bus, this);
    connect(request, &portal::PortalRequest::failed, this,
            [this](const QString& error) { fail(State::unavailable, error); });
    connect(request, &portal::PortalRequest::responded, this, [this](portal::Response response, const QVariantMap&) {
        if (response != portal::Response::success) {
            fail(State::refused, QStringLiteral("SelectDevices answered %1").arg(uint(response)));
            return;
        }
        startSession();
    });
    request->send(QLatin1String(kInterface), QStringLiteral("SelectDevices"),
                  {QVariant::fromValue(QDBusObjectPath(m_session)), options});
}

void RemoteDesktopInjector::startSession()
{
    auto* request = new portal::PortalRequest(m_bus, this);
    connect(request, &portal::PortalRequest::failed, this,
            [this](const QString& error) { fail(State::unavailable, error); });
    connect(request, &portal::PortalRequest::responded, this,
            [this](portal::Response response, const QVariantMap& results) {
                if (response != portal::Response::success) {
                    fail(State::refused, response == portal::Response::cancelled
                                             ? QStringLiteral("the user declined")
                                             : QStringLiteral("Start answered %1").arg(uint(response)));
                    return;
                }
                // Start can succeed without granting the keyboard, so the mask is checked as well:
                // devices 3 has bit 1 set and passes, devices 2 does not and ends as refused.
                if ((results.value(QStringLiteral("devices")).toUInt() & kKeyboard) == 0) {
                    fail(State::refused, QStringLiteral("the keyboard was not granted"));
                    return;
                }
                // A token that comes back replaces the stored one; an empty one leaves the store
                // as it was.
                const QString token = results.value(QStringLiteral("restore_token")).toString();
                if (!token.isEmpty() && m_tokens)
                    m_tokens->setRestoreToken(token);
                qCInfo(lcRemoteDesktop) << "Remote desktop keyboard granted";
                m_state = State::ready;
                emit stateChanged();
            });
    request->send(QLatin1String(kInterface), QStringLiteral("Start"),
                  {QVariant::fromValue(QDBusObjectPath(m_session)), QString(), QVariantMap()});
}

// The state changes before the signal goes out, so that slots reading state() or canPost() see the
// new value.
void RemoteDesktopInjector::fail(State state, const QString& why)
{
    qCWarning(lcRemoteDesktop).noquote() << "No remote desktop keyboard:" << why;
    m_state = state;
    emit stateChanged();
}

void RemoteDesktopInjector::sendKey(std::uint32_t key, bool pressed)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(portal::kService), QLatin1String(portal::kObjectPath),
                                       QLatin1String(kInterface), QStringLiteral("NotifyKeyboardKeycode"));
    // QtDBus builds the call's signature from the C++ types, so the object path wrapper and the
    // casts to int and uint are part of the interface.
    call << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariantMap() << static_cast<int>(key)
         << static_cast<uint>(pressed ? 1 : 0);
    // One connection keeps the order of the calls; no answer is awaited.
    m_bus.asyncCall(call);
}

// Posts the whole chord in one step, so continuePaste() is not needed. Ctrl+Shift+V goes out as
// Ctrl down, Shift down, V down, V up, Shift up, Ctrl up. The result says that the calls were
// handed to the bus, not that the portal accepted them.
PasteStep RemoteDesktopInjector::beginPaste()
{
    if (!canPost()) {
        qCWarning(lcRemoteDesktop) << "No remote desktop session to paste with";
        return PasteStep::done(false);
    }
    const PasteChordKeys& keys = pasteChordKeys(m_chord);
    for (const std::uint32_t modifier : keys.modifiers())
        sendKey(modifier, true);
    sendKey(keys.key, true);
    sendKey(keys.key, false);
    // Each modifiers() call returns a new span, but they all view the same row of kPasteChords, so
    // the two iterators belong to one range and outlive the temporaries.
    for (auto it = keys.modifiers().rbegin(); it != keys.modifiers().rend(); ++it)
        sendKey(*it, false);
    return PasteStep::done(true);
}

} // namespace dictra
