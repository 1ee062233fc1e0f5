// SPDX-License-Identifier: MIT
#include "platform/keyevents/kde/KGlobalAccelShortcut.h"

#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <algorithm>

// Turns a list of shortcut requests into global keys through a chain of asynchronous D-Bus calls.
// bind() registers the actions, findComponent() learns which object reports the key presses, and
// setShortcut() assigns each key and judges the answer. Each answer handler compares the
// generation it captured with m_generation, so an answer that arrives after a later bind() or
// unbind() is dropped. Presses and releases pass through asked(), which lets them out as signals
// only while the binding is active and the action is in m_requests.
Q_LOGGING_CATEGORY(lcKGlobalAccel, "dictra.keys.kglobalaccel", QtInfoMsg)

namespace dictra {
namespace {

constexpr auto kService = "org.kde.kglobalaccel";
constexpr auto kPath = "/kglobalaccel";
constexpr auto kInterface = "org.kde.KGlobalAccel";
constexpr auto kComponentInterface = "org.kde.kglobalaccel.Component";
// A call without an answer within this time finishes as an error, so the handlers below still run
// and a missing daemon is reported. The calls nobody waits for, unregister and setInactive, do not
// use it.
constexpr int kCallTimeoutMs = 10000;
// setShortcut's flags: SetPresent (the key is the action's now) | NoAutoloading (the key asked
// for, not one remembered from an earlier run: DictraDesk's settings choose it).
constexpr uint kSetPresentNoAutoloading = 2 | 4;

} // namespace

KGlobalAccelShortcut::KGlobalAccelShortcut(QDBusConnection bus, QString componentName, QObject* parent)
    : GlobalShortcut(parent), m_bus(std::move(bus)), m_component(std::move(componentName))
{}

KGlobalAccelShortcut::~KGlobalAccelShortcut()
{
    // Sends setInactive for the bound actions while m_bus and m_requests still exist; members are
    // destroyed only after this body.
    unbind();
}

QStringList KGlobalAccelShortcut::actionId(const ShortcutRequest& request) const
{
    // doRegister, setShortcut and setInactive must all name an action by the same four strings, so
    // they all build them here. The first two identify the action, and unregister and asked() work
    // with those alone.
    return {m_component, request.id, QStringLiteral("DictraDesk"), request.description};
}

QString KGlobalAccelShortcut::refusal(const ShortcutRequest& request) const
{
    // kglobalaccel binds any Qt key combination.
    return request.qtKeys == 0 ? tr("it binds no shortcut without a key") : QString();
}

void KGlobalAccelShortcut::bind(const QList<ShortcutRequest>& requests)
{
    // An action no longer asked for gives its key up for good: another action of DictraDesk may
    // want it now.
    for (const ShortcutRequest& old : std::as_const(m_requests)) {
        // Compared by id only: an action whose key changed but whose id stayed is kept, and simply
        // gets its new key from setShortcut(). On the first bind() m_requests is empty and nothing
        // is unregistered.
        const bool kept = std::any_of(requests.cbegin(), requests.cend(),
                                      [&old](const ShortcutRequest& request) { return request.id == old.id; });
        if (!kept) {
            QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                               QLatin1String(kInterface), QStringLiteral("unregister"));
            call << m_component << old.id;
            m_bus.asyncCall(call);
        }
    }
    // Must come before m_requests is replaced, because unbind() walks the old list to mark those
    // actions inactive.
    unbind();
    m_requests = requests;
    // The number that marks this binding's answers. On a new object unbind() has just made it 1,
    // so this bind() runs as 2, and the next unbind() or bind() makes every handler holding 2
    // stale.
    const unsigned generation = ++m_generation;
    // The other actions first: kglobalaccel answers in order, so all are registered once the
    // main one is.
    for (qsizetype i = m_requests.size() - 1; i >= 1; --i) {
        // With three requests the calls go out for index 2, then 1, and then for the main one at 0
        // below; with a single request the loop does not run. The copy is captured by the handler,
        // which runs long after the loop.
        const ShortcutRequest request = m_requests[i];
        QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                           QLatin1String(kInterface), QStringLiteral("doRegister"));
        call << actionId(request);
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, generation, request](QDBusPendingCallWatcher* done) {
                    done->deleteLater();
                    const QDBusPendingReply<> reply = *done;
                    // A failure here costs only this action. The chain goes on from the main
                    // action's answer, not from this one.
                    if (generation == m_generation && reply.isError())
                        emit skipped(request.id, reply.error().message());
                });
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kInterface), QStringLiteral("doRegister"));
    // first() needs a non-empty list, which the interface promises to bind().
    call << actionId(m_requests.first());
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        if (generation != m_generation)
            return;
        const QDBusPendingReply<> reply = *done;
        if (reply.isError()) {
            emit failed(ShortcutFailure::unavailable, reply.error().message());
            return;
        }
        findComponent(generation);
    });
}

// Second step, reached once the main action is registered. The press and release signals come from
// the component's own object, not from kPath, so its path has to be asked for before anything can
// be listened to.
void KGlobalAccelShortcut::findComponent(unsigned generation)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kInterface), QStringLiteral("getComponent"));
    call << m_component;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        if (generation != m_generation)
            return;
        const QDBusPendingReply<QDBusObjectPath> reply = *done;
        if (reply.isError()) {
            emit failed(ShortcutFailure::unavailable, reply.error().message());
            return;
        }
        // Listening first: a key may go down the moment it is set.
        listenAt(reply.value().path());
        // Copied: a slot may bind anew.
        const QList<ShortcutRequest> requests = m_requests;
        for (qsizetype i = 1; i < requests.size(); ++i)
            setShortcut(requests[i], generation);
        setShortcut(requests.first(), generation);
    });
}

void KGlobalAccelShortcut::setShortcut(const ShortcutRequest& request, unsigned generation)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kInterface), QStringLiteral("setShortcut"));
    // D-Bus matches a method by its argument types: the key goes as an array of integers, hence
    // the list of one, and the flags as an unsigned integer, hence the uint constant.
    call << actionId(request) << QVariant::fromValue(QList<int>{request.qtKeys}) << kSetPresentNoAutoloading;
    // Decided when the call is sent and captured, so the handler knows whether to report through
    // bound() and failed() or through skipped().
    const bool main = request.id == m_requests.first().id;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation, request, main](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                if (generation != m_generation)
                    return;
                const QDBusPendingReply<QList<int>> reply = *done;
                if (reply.isError()) {
                    if (main)
                        emit failed(ShortcutFailure::unavailable, reply.error().message());
                    else
                        emit skipped(request.id, reply.error().message());
                    return;
                }
                const QList<int> keys = reply.value();
                // Set before the key is checked: even an action that was given another key or none
                // has been made present in the daemon, so unbind() has to send setInactive for it
                // too.
                m_active = true;
                if (!keys.contains(request.qtKeys)) {
                    // An empty list or a leading 0 reads as "no key". Any other key is shown in
                    // base 16: Control + Space, 0x04000000 | 0x20, appears as "key 0x4000020".
                    const QString detail = QStringLiteral("kglobalaccel gave the action %1 instead")
                                               .arg(keys.isEmpty() || keys.first() == 0
                                                        ? QStringLiteral("no key")
                                                        : QStringLiteral("key 0x%1").arg(keys.first(), 0, 16));
                    if (main)
                        emit failed(ShortcutFailure::taken, detail);
                    else
                        emit skipped(request.id, detail);
                    return;
                }
                if (main)
                    emit bound(request.displayName);
            });
}

void KGlobalAccelShortcut::listenAt(const QString& componentPath)
{
    // The connections outlive unbind(), so a new bind() that finds the same path keeps them as
    // they are.
    if (componentPath == m_componentPath)
        return;
    if (!m_componentPath.isEmpty()) {
        // The arguments must repeat those of the connect() calls below, with the old path, or the
        // connection is not found and stays in place.
        m_bus.disconnect(QLatin1String(kService), m_componentPath, QLatin1String(kComponentInterface),
                         QStringLiteral("globalShortcutPressed"), this, SLOT(onPressed(QString, QString, qlonglong)));
        m_bus.disconnect(QLatin1String(kService), m_componentPath, QLatin1String(kComponentInterface),
                         QStringLiteral("globalShortcutReleased"), this, SLOT(onReleased(QString, QString, qlonglong)));
    }
    // Stored only after the old path has been used for disconnecting; from here it names the
    // object listened to.
    m_componentPath = componentPath;
    m_bus.connect(QLatin1String(kService), m_componentPath, QLatin1String(kComponentInterface),
                  QStringLiteral("globalShortcutPressed"), this, SLOT(onPressed(QString, QString, qlonglong)));
    m_bus.connect(QLatin1String(kService), m_componentPath, QLatin1String(kComponentInterface),
                  QStringLiteral("globalShortcutReleased"), this, SLOT(onReleased(QString, QString, qlonglong)));
}

void KGlobalAccelShortcut::unbind()
{
    // Counted up before the early return, so that a bind() still waiting for its first answers is
    // cancelled as well and emits nothing afterwards.
    ++m_generation;
    if (!m_active)
        return;
    // From here asked() turns down any signal still on its way, although the D-Bus connections
    // remain. A second unbind() sends nothing.
    m_active = false;
    // The keys go back to the desktop; nobody waits for the answer.
    for (const ShortcutRequest& request : std::as_const(m_requests)) {
        QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                           QLatin1String(kInterface), QStringLiteral("setInactive"));
        call << actionId(request);
        m_bus.asyncCall(call);
    }
}

// Signals arrive for any action of the component, and also after unbind(), so three things must
// hold: the binding is active, the component is ours and the id is among the current requests.
bool KGlobalAccelShortcut::asked(const QString& component, const QString& action) const
{
    return m_active && component == m_component &&
           std::any_of(m_requests.cbegin(), m_requests.cend(),
                       [&action](const ShortcutRequest& request) { return request.id == action; });
}

// Called by D-Bus through the SLOT() text in listenAt(), so its name and parameter types must stay
// in step with that text. The timestamp is not used.
void KGlobalAccelShortcut::onPressed(const QString& component, const QString& action, qlonglong)
{
    if (asked(component, action))
        emit pressed(action);
}

void KGlobalAccelShortcut::onReleased(const QString& component, const QString& action, qlonglong)
{
    if (asked(component, action))
        emit released(action);
}

} // namespace dictra
