// SPDX-License-Identifier: MIT
#include "fakes/FakePortal.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QTimer>
#include <span>

namespace dictra::test {
namespace {

// One entry of a(sa{sv}), the portal's list of shortcuts.
struct Shortcut {
    // Compared with m_withheld when BindShortcuts is answered, and echoed back unchanged for the
    // shortcuts that are granted.
    QString id;
    // A request is read for preferred_trigger and description; an answer carries description and
    // trigger_description instead.
    QVariantMap properties;
};

// The structure calls make the id and the map one (sa{sv}) value; without them they would go out
// as two separate arguments. The field order must stay the same as in operator>>.
QDBusArgument& operator<<(QDBusArgument& argument, const Shortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

// Reading is positional: the id has to be taken before the map, inside the structure, just as
// operator<< writes them.
const QDBusArgument& operator>>(const QDBusArgument& argument, Shortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace
} // namespace dictra::test

// The macro specialises a Qt template, so it must stand at global scope; that is why the
// namespaces close and open again around it. It also has to come before the first use of Shortcut
// in a QVariant.
Q_DECLARE_METATYPE(dictra::test::Shortcut)

namespace dictra::test {
namespace {

constexpr auto kService = "org.freedesktop.portal.Desktop";
// One object carries all three interfaces and is the source of their signals; session and request
// paths lie below it.
constexpr auto kPath = "/org/freedesktop/portal/desktop";
constexpr auto kShortcuts = "org.freedesktop.portal.GlobalShortcuts";
constexpr auto kRemoteDesktop = "org.freedesktop.portal.RemoteDesktop";
constexpr auto kSettings = "org.freedesktop.portal.Settings";
constexpr auto kAppearance = "org.freedesktop.appearance";

// The options map is the last argument of every request-style call.
QVariantMap optionsOf(const QDBusMessage& message)
{
    // With no arguments the index is -1, for which value() gives an invalid QVariant, and the
    // result is an empty map.
    const QVariant last = message.arguments().value(message.arguments().size() - 1);
    // QtDBus leaves a nested container from the wire undecoded as a QDBusArgument, so the map has
    // to be streamed out by hand.
    if (last.canConvert<QDBusArgument>()) {
        QVariantMap options;
        last.value<QDBusArgument>() >> options;
        return options;
    }
    return last.toMap();
}

// The shortcuts BindShortcuts asked for.
QList<Shortcut> shortcutsOf(const QDBusMessage& message)
{
    QList<Shortcut> shortcuts;
    // In "oa(sa{sv})sa{sv}" argument 0 is the session, 1 the shortcut list, 2 a string and 3 the
    // options. handleMessage() has checked that signature before this runs.
    message.arguments().value(1).value<QDBusArgument>() >> shortcuts;
    return shortcuts;
}

} // namespace

// A named connection has its own unique bus name, apart from QDBusConnection::sessionBus(), so
// calls from code under test in the same process still travel over the bus.
FakePortal::FakePortal()
    : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("dictra-fake-portal")))
{
    // QtDBus can only marshal the list inside a results map once both the element and the list
    // type are registered, so this happens before any call can arrive.
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();
}

// Dropping the connection by name matters for the next FakePortal in the process: connectToBus()
// with a name still in use would hand back the old connection.
FakePortal::~FakePortal()
{
    m_bus.unregisterObject(QLatin1String(kPath), QDBusConnection::UnregisterTree);
    m_bus.unregisterService(QLatin1String(kService));
    QDBusConnection::disconnectFromBus(QStringLiteral("dictra-fake-portal"));
}

bool FakePortal::start()
{
    // The object goes up before the name, so a client that sees the name appear finds something to
    // call. SubPath also routes calls on session paths below kPath to handleMessage().
    return m_bus.registerVirtualObject(QLatin1String(kPath), this, QDBusConnection::SubPath) &&
           m_bus.registerService(QLatin1String(kService));
}

QString FakePortal::introspect(const QString&) const
{
    return {};
}

// Answers in the two steps of a portal request: the reply with the request path now, the Response
// signal on that path later. The path is built from the caller's bus name and token, so a caller
// can subscribe to it before calling.
void FakePortal::respond(const QDBusMessage& call, const QString& token, const QVariantMap& results)
{
    // For a received call, service() is the sender's unique name: ":1.42" becomes "1_42", and with
    // token "t1" the path ends in /request/1_42/t1.
    QString sender = call.service().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    m_bus.send(call.createReply(QVariant::fromValue(QDBusObjectPath(request))));
    // Read now and captured by value, so a setResponse() made before the timer fires affects later
    // calls only.
    const uint response = m_responses.value(call.member(), 0);
    // The zero timer fires from the event loop, after the reply has been sent. Having this as its
    // context cancels it if the portal is destroyed first.
    QTimer::singleShot(0, this, [this, request, response, results] {
        QDBusMessage signal = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                         QStringLiteral("Response"));
        signal << response << (response == 0 ? results : QVariantMap());
        m_bus.send(signal);
    });
}

// True means the error reply has already been sent, so the caller must return at once and not
// answer a second time.
bool FakePortal::violates(const QDBusMessage& message, const QString& expectedSignature)
{
    if (message.signature() == expectedSignature)
        return false;
    const QString problem = QStringLiteral("%1.%2 called with signature \"%3\", not \"%4\"")
                                .arg(message.interface(), message.member(), message.signature(), expectedSignature);
    m_protocolErrors << problem;
    m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), problem));
    return true;
}

bool FakePortal::unknownSession(const QDBusMessage& message)
{
    // The signature has been checked: the first argument is an object path.
    const QString session = message.arguments().value(0).value<QDBusObjectPath>().path();
    // An unknown or closed path yields an empty string, which matches neither interface that gets
    // here. A session opened through GlobalShortcuts is likewise refused in a RemoteDesktop call.
    if (m_openSessions.value(session) == message.interface())
        return false;
    const QString problem = QStringLiteral("%1.%2 called for %3, which is no open session of that interface")
                                .arg(message.interface(), message.member(), session);
    m_protocolErrors << problem;
    m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.InvalidArgument"), problem));
    return true;
}

// Returning true tells QtDBus the call has been dealt with, reply included; false hands it back as
// unhandled. Checks run from path to interface, method, signature and session, and nothing is
// recorded as a key press or option before they pass.
bool FakePortal::handleMessage(const QDBusMessage& message, const QDBusConnection&)
{
    const QString method = message.member();
    if (message.path() != QLatin1String(kPath)) {
        if (message.interface() == QLatin1String("org.freedesktop.portal.Session") &&
            method == QLatin1String("Close") && m_openSessions.contains(message.path())) {
            if (violates(message, QString()))
                return true;
            // From here on unknownSession() refuses this path, and a second Close is listed as a
            // protocol error.
            m_openSessions.remove(message.path());
            ++m_closed;
            m_bus.send(message.createReply());
            return true;
        }
        if (message.interface() == QLatin1String("org.freedesktop.portal.Session"))
            m_protocolErrors
                << QStringLiteral("Session.%1 called on %2, which is no open session").arg(method, message.path());
        return false;
    }
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") && method == QLatin1String("Get")) {
        if (violates(message, QStringLiteral("ss")))
            return true;
        // Only the interface named in argument 0 picks the number: RemoteDesktop reports what the
        // test set, any other name reports 1.
        const uint version =
            message.arguments().value(0).toString() == QLatin1String(kRemoteDesktop) ? m_remoteDesktopVersion : 1;
        m_bus.send(message.createReply(QVariant::fromValue(QDBusVariant(version))));
        return true;
    }
    if (message.interface() == QLatin1String(kSettings))
        return handleSettings(message);
    if (message.interface() != QLatin1String(kShortcuts) && message.interface() != QLatin1String(kRemoteDesktop))
        return false;

    // Each method's arguments as xdg-desktop-portal declares them; a session handle is an object
    // path ("o") naming a session this portal opened for the same interface.
    const bool shortcuts = message.interface() == QLatin1String(kShortcuts);
    struct Method {
        const char* name;
        const char* signature;
        bool takesSession;
    };
    // The signatures are compared as whole strings, so they must be exact. In "oa{sv}iu" below,
    // arguments 2 and 3 are the signed keycode and the unsigned state.
    static const Method shortcutMethods[] = {{"CreateSession", "a{sv}", false},
                                             {"BindShortcuts", "oa(sa{sv})sa{sv}", true}};
    static const Method remoteMethods[] = {{"CreateSession", "a{sv}", false},
                                           {"SelectDevices", "oa{sv}", true},
                                           {"Start", "osa{sv}", true},
                                           {"NotifyKeyboardKeycode", "oa{sv}iu", true}};
    const Method* known = nullptr;
    // The two tables differ in length and so in type; wrapping both in a span gives the
    // conditional expression one type to loop over.
    for (const Method& candidate :
         shortcuts ? std::span<const Method>(shortcutMethods) : std::span<const Method>(remoteMethods)) {
        if (method == QLatin1String(candidate.name))
            known = &candidate;
    }
    if (known == nullptr) {
        m_protocolErrors << QStringLiteral("%1.%2 is no method of this portal").arg(message.interface(), method);
        return false;
    }
    // The order matters: unknownSession() reads argument 0 as an object path, which only the
    // signature check guarantees.
    if (violates(message, QLatin1String(known->signature)) || (known->takesSession && unknownSession(message)))
        return true;

    // Handled before optionsOf(), because its last argument is the state and not an options map.
    // It gets a plain empty reply and no Response.
    if (method == QLatin1String("NotifyKeyboardKeycode")) {
        m_keys << qMakePair(message.arguments().value(2).toInt(), message.arguments().value(3).toUInt());
        m_bus.send(message.createReply());
        return true;
    }
    const QVariantMap options = optionsOf(message);
    m_lastOptions[method] = options;
    const QString token = options.value(QStringLiteral("handle_token")).toString();
    if (method == QLatin1String("CreateSession")) {
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        QString sessionToken = options.value(QStringLiteral("session_handle_token")).toString();
        // The counter rises with every CreateSession, named or refused, so fallback names do not
        // repeat: a third call without a token gets "fake3".
        if (sessionToken.isEmpty())
            sessionToken = QStringLiteral("fake%1").arg(m_sessions + 1);
        ++m_sessions;
        m_lastSession = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2").arg(sender, sessionToken);
        // A session refused by setResponse() never opens, so later calls naming it are protocol
        // errors, although lastSession() still returns its path.
        if (m_responses.value(method, 0) == 0)
            m_openSessions.insert(m_lastSession, message.interface());
        // The results name the session by its path as a string ("s"), as the portal does.
        respond(message, token, {{QStringLiteral("session_handle"), m_lastSession}});
    } else if (method == QLatin1String("BindShortcuts")) {
        QList<Shortcut> bound;
        for (const Shortcut& asked : shortcutsOf(message))
            m_askedTriggers << asked.properties.value(QStringLiteral("preferred_trigger")).toString();
        // When binding is off the answer still holds a "shortcuts" entry, only with an empty list.
        if (m_bindsShortcuts) {
            for (const Shortcut& asked : shortcutsOf(message)) {
                if (asked.id == m_withheld)
                    continue;
                bound << Shortcut{
                    asked.id,
                    {{QStringLiteral("description"), asked.properties.value(QStringLiteral("description"))},
                     {QStringLiteral("trigger_description"), QStringLiteral("Press Ctrl+Space")}}};
            }
        }
        respond(message, token, {{QStringLiteral("shortcuts"), QVariant::fromValue(bound)}});
    } else if (method == QLatin1String("SelectDevices")) {
        respond(message, token, {});
    } else if (method == QLatin1String("Start")) {
        // The suffix keeps the value unsigned on the wire ("u"); a plain 1 would be sent as "i".
        QVariantMap results{{QStringLiteral("devices"), 1u}};
        if (!m_restoreToken.isEmpty())
            results.insert(QStringLiteral("restore_token"), m_restoreToken);
        respond(message, token, results);
    }
    return true;
}

// Settings calls have no session or Response; every path through here sends exactly one reply or
// error, hence the constant true.
bool FakePortal::handleSettings(const QDBusMessage& message)
{
    const QString method = message.member();
    // Recorded before any check, so settingsCalls() also shows refused attempts, such as ReadOne
    // against version 1.
    m_settingsCalls << method;
    if ((method == QLatin1String("Read") || method == QLatin1String("ReadOne")) &&
        violates(message, QStringLiteral("ss")))
        return true;
    const bool known =
        method == QLatin1String("Read") || (method == QLatin1String("ReadOne") && m_settingsVersion >= 2);
    // Not added to m_protocolErrors, so a client may try ReadOne, get this error and fall back to
    // Read without failing a test.
    if (!known) {
        m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                            QStringLiteral("No such method: %1").arg(method)));
        return true;
    }
    const bool found = message.arguments().value(0).toString() == QLatin1String(kAppearance) &&
                       message.arguments().value(1).toString() == QLatin1String("color-scheme") &&
                       m_colorScheme.has_value();
    if (!found) {
        m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                            QStringLiteral("Requested setting not found")));
        return true;
    }
    const QVariant value = QVariant::fromValue(QDBusVariant(*m_colorScheme));
    // For scheme 1, ReadOne returns variant(1) and Read returns variant(variant(1)), so a client
    // has to unwrap once or twice depending on the method.
    m_bus.send(message.createReply(method == QLatin1String("Read") ? QVariant::fromValue(QDBusVariant(value)) : value));
    return true;
}

void FakePortal::changeColorScheme(uint scheme)
{
    // Stored before the signal goes out, so a client that reacts by reading the setting gets the
    // new value.
    m_colorScheme = scheme;
    QDBusMessage signal =
        QDBusMessage::createSignal(QLatin1String(kPath), QLatin1String(kSettings), QStringLiteral("SettingChanged"));
    signal << QLatin1String(kAppearance) << QStringLiteral("color-scheme") << QVariant::fromValue(QDBusVariant(scheme));
    m_bus.send(signal);
}

void FakePortal::activate(const QString& id, bool pressed)
{
    QDBusMessage signal =
        QDBusMessage::createSignal(QLatin1String(kPath), QLatin1String(kShortcuts),
                                   pressed ? QStringLiteral("Activated") : QStringLiteral("Deactivated"));
    // The types fix the signature "osta{sv}": the session must be a QDBusObjectPath and the zero
    // timestamp a qulonglong, or receivers matching on the signature would miss the signal. The id
    // is sent as given, whether bound or not.
    signal << QVariant::fromValue(QDBusObjectPath(m_lastSession)) << id << qulonglong(0) << QVariantMap();
    m_bus.send(signal);
}

} // namespace dictra::test
