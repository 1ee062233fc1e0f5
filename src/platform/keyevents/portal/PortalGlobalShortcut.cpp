// SPDX-License-Identifier: MIT
#include "platform/keyevents/portal/PortalGlobalShortcut.h"

#include "platform/portal/PortalRequest.h"

#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QLoggingCategory>
#include <algorithm>

// Binds shortcuts through a portal session in two asynchronous requests: bind() creates the
// session, and bindShortcuts() then hands over the whole list and reads from the answer which
// shortcuts were accepted. m_session holds the session's object path and is empty while there is
// none; onShortcutSignal() uses it to pick out the presses and releases that belong here.
// m_generation makes the handlers ignore answers to a binding that has since been replaced or
// given up.
Q_LOGGING_CATEGORY(lcPortalShortcut, "dictra.keys.portal", QtInfoMsg)

namespace dictra {
namespace {

constexpr auto kInterface = "org.freedesktop.portal.GlobalShortcuts";

// QtDBus can only send or read these types once they are registered. The static initialiser does
// it once per process, however many objects are made. The list is written as an array of its
// element type, so the element is registered too.
void registerTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<PortalShortcuts>();
        return true;
    }();
    (void)registered;
}

} // namespace

// Written as a structure of a string and a string-to-variant map. The order of the fields is the
// wire format, and operator>> must read them in the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

PortalGlobalShortcut::PortalGlobalShortcut(QDBusConnection bus, QObject* parent)
    : GlobalShortcut(parent), m_bus(std::move(bus))
{
    registerTypes();
}

PortalGlobalShortcut::~PortalGlobalShortcut()
{
    unbind();
}

// The reason comes from the request itself: whoever leaves portalTrigger empty has to fill
// noTrigger, since an empty result means the shortcut can be asked for.
QString PortalGlobalShortcut::refusal(const ShortcutRequest& request) const
{
    // The portal names keys by their keysyms only.
    return request.portalTrigger.isEmpty() ? request.noTrigger : QString();
}

void PortalGlobalShortcut::bind(const QList<ShortcutRequest>& requests)
{
    // Closes the previous session and empties m_session, so no signal is matched until the new
    // session is known.
    unbind();
    m_requests = requests;
    const unsigned generation = ++m_generation;
    // The portal emits both signals from its one object, whatever the session, so a single
    // subscription serves all later sessions. It is made before a session exists, so the first
    // press finds it in place.
    if (!m_listening) {
        // Both signals carry (session, id, timestamp, options): one slot reads them.
        for (const char* signal : {"Activated", "Deactivated"})
            m_bus.connect(QLatin1String(portal::kService), QLatin1String(portal::kObjectPath),
                          QLatin1String(kInterface), QLatin1String(signal), this, SLOT(onShortcutSignal(QDBusMessage)));
        m_listening = true;
    }
    // Both outcomes are connected before send() is called, so that an answer cannot arrive
    // unheard.
    auto* create = new portal::PortalRequest(m_bus, this);
    connect(create, &portal::PortalRequest::failed, this, [this, generation](const QString& error) {
        if (generation == m_generation)
            emit failed(ShortcutFailure::unavailable, error);
    });
    connect(create, &portal::PortalRequest::responded, this,
            [this, generation](portal::Response response, const QVariantMap& results) {
                if (generation != m_generation)
                    return;
                if (response != portal::Response::success) {
                    emit failed(ShortcutFailure::refused,
                                QStringLiteral("CreateSession answered %1").arg(static_cast<uint>(response)));
                    return;
                }
                // This path is needed three times later: as an argument of BindShortcuts, as the
                // object that Close is called on, and for comparison with incoming signals.
                m_session = portal::objectPathText(results.value(QStringLiteral("session_handle")));
                // An empty path means "no session" throughout the class, so the binding cannot go
                // on with one.
                if (m_session.isEmpty()) {
                    emit failed(ShortcutFailure::unavailable, QStringLiteral("CreateSession named no session"));
                    return;
                }
                bindShortcuts();
            });
    create->send(QLatin1String(kInterface), QStringLiteral("CreateSession"),
                 {QVariantMap{{QStringLiteral("session_handle_token"), portal::PortalRequest::newToken()}}});
}

// Second step, called straight from the CreateSession handler after its generation check, so
// m_generation is still that of the running bind() and m_session is set.
void PortalGlobalShortcut::bindShortcuts()
{
    const unsigned generation = m_generation;
    PortalShortcuts shortcuts;
    // One entry looks like ("push-to-talk", {description: "Push to talk", preferred_trigger:
    // "CTRL+space"}). The trigger is only a wish; the key really given is read from the answer.
    for (const ShortcutRequest& asked : m_requests)
        shortcuts.append({asked.id,
                          {{QStringLiteral("description"), asked.description},
                           {QStringLiteral("preferred_trigger"), asked.portalTrigger}}});
    auto* request = new portal::PortalRequest(m_bus, this);
    connect(request, &portal::PortalRequest::failed, this, [this, generation](const QString& error) {
        if (generation == m_generation)
            emit failed(ShortcutFailure::unavailable, error);
    });
    connect(request, &portal::PortalRequest::responded, this,
            [this, generation](portal::Response response, const QVariantMap& results) {
                if (generation != m_generation)
                    return;
                if (response != portal::Response::success) {
                    emit failed(ShortcutFailure::refused,
                                response == portal::Response::cancelled
                                    ? QStringLiteral("the user cancelled the shortcut dialog")
                                    : QStringLiteral("BindShortcuts answered %1").arg(static_cast<uint>(response)));
                    return;
                }
                PortalShortcuts bound;
                const QVariant listed = results.value(QStringLiteral("shortcuts"));
                // QtDBus leaves an array of structures inside a variant map undecoded, as a
                // QDBusArgument, and operator>> unpacks it. If the entry is absent or of another
                // type, the list stays empty and the check for the main shortcut reports the
                // failure.
                if (listed.canConvert<QDBusArgument>())
                    listed.value<QDBusArgument>() >> bound;
                // The pointer returned points into the local list, which must not change while it
                // is in use.
                const auto listedShortcut = [&bound](const QString& id) -> const PortalShortcut* {
                    for (const PortalShortcut& shortcut : bound) {
                        if (shortcut.id == id)
                            return &shortcut;
                    }
                    return nullptr;
                };
                const PortalShortcut* main = listedShortcut(m_requests.first().id);
                // The main shortcut decides the outcome: without it the binding fails, even if
                // others are listed.
                if (main == nullptr) {
                    emit failed(ShortcutFailure::unavailable,
                                QStringLiteral("BindShortcuts answered without the shortcut"));
                    return;
                }
                // Copied: a slot may bind anew.
                const QList<ShortcutRequest> requests = m_requests;
                const QString trigger = main->properties.value(QStringLiteral("trigger_description")).toString();
                // Written with this-> because the local list of the same name hides the signal.
                emit this->bound(trigger);
                for (qsizetype i = 1; i < requests.size(); ++i) {
                    // Checked again on every round, because a slot of bound() or of an earlier
                    // skipped() may have called bind() or unbind(); the rest of the old list then
                    // stays silent.
                    if (generation == m_generation && listedShortcut(requests[i].id) == nullptr)
                        emit skipped(requests[i].id, QStringLiteral("BindShortcuts answered without it"));
                }
            });
    // The session is wrapped in QDBusObjectPath because the portal expects an object path there,
    // which D-Bus treats as a different type from a string.
    request->send(
        QLatin1String(kInterface), QStringLiteral("BindShortcuts"),
        {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(shortcuts), QString(), QVariantMap()});
}

void PortalGlobalShortcut::unbind()
{
    // Makes the handlers of requests still under way stale before the session goes, so no signal
    // follows from them.
    ++m_generation;
    closeSession();
}

void PortalGlobalShortcut::closeSession()
{
    // Nothing to close before the first session or after an earlier close, so unbind() may be
    // called repeatedly.
    if (m_session.isEmpty())
        return;
    // Closing the session releases the shortcut; nobody waits for the answer.
    const QDBusMessage close =
        QDBusMessage::createMethodCall(QLatin1String(portal::kService), m_session,
                                       QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close"));
    m_bus.asyncCall(close);
    // Without a session path, signals of the closed session that are still queued are dropped in
    // onShortcutSignal().
    m_session.clear();
}

void PortalGlobalShortcut::onShortcutSignal(const QDBusMessage& message)
{
    // value() gives an empty QVariant for an index past the end, so a message with too few
    // arguments does not read out of range.
    const QList<QVariant> arguments = message.arguments();
    const QString session = portal::objectPathText(arguments.value(0));
    const QString id = arguments.value(1).toString();
    const bool asked = std::any_of(m_requests.cbegin(), m_requests.cend(),
                                   [&id](const ShortcutRequest& request) { return request.id == id; });
    // The portal's signals may concern another session, so the path has to match. The test for an
    // empty m_session comes first, because a handle that reads as empty would otherwise equal it.
    if (m_session.isEmpty() || session != m_session || !asked)
        return;
    // bind() connects only Activated and Deactivated to this slot, so anything but the first is a
    // release.
    if (message.member() == QLatin1String("Activated"))
        emit pressed(id);
    else
        emit released(id);
}

} // namespace dictra
