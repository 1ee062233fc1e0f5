// SPDX-License-Identifier: MIT
#include "platform/keyevents/kde/KGlobalAccelShortcut.h"

#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcKGlobalAccel, "dictra.keys.kglobalaccel", QtInfoMsg)

namespace dictra {
namespace {

constexpr auto kService = "org.kde.kglobalaccel";
constexpr auto kPath = "/kglobalaccel";
constexpr auto kInterface = "org.kde.KGlobalAccel";
constexpr auto kComponentInterface = "org.kde.kglobalaccel.Component";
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
    unbind();
}

QStringList KGlobalAccelShortcut::actionId() const
{
    return {m_component, m_request.id, QStringLiteral("DictraDesk"), m_request.description};
}

QString KGlobalAccelShortcut::refusal(const ShortcutRequest& request) const
{
    // kglobalaccel binds any Qt key combination.
    return request.qtKeys == 0 ? tr("it binds no shortcut without a key") : QString();
}

void KGlobalAccelShortcut::bind(const ShortcutRequest& request)
{
    unbind();
    m_request = request;
    const unsigned generation = ++m_generation;
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kInterface), QStringLiteral("doRegister"));
    call << actionId();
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
        // Listening first: the key may go down the moment it is set.
        listenAt(reply.value().path());
        setShortcut(generation);
    });
}

void KGlobalAccelShortcut::setShortcut(unsigned generation)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kInterface), QStringLiteral("setShortcut"));
    call << actionId() << QVariant::fromValue(QList<int>{m_request.qtKeys}) << kSetPresentNoAutoloading;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        if (generation != m_generation)
            return;
        const QDBusPendingReply<QList<int>> reply = *done;
        if (reply.isError()) {
            emit failed(ShortcutFailure::unavailable, reply.error().message());
            return;
        }
        const QList<int> keys = reply.value();
        m_active = true;
        if (!keys.contains(m_request.qtKeys)) {
            emit failed(ShortcutFailure::taken, QStringLiteral("kglobalaccel gave the action %1 instead")
                                                    .arg(keys.isEmpty() || keys.first() == 0
                                                             ? QStringLiteral("no key")
                                                             : QStringLiteral("key 0x%1").arg(keys.first(), 0, 16)));
            return;
        }
        emit bound(m_request.displayName);
    });
}

void KGlobalAccelShortcut::listenAt(const QString& componentPath)
{
    if (componentPath == m_componentPath)
        return;
    if (!m_componentPath.isEmpty()) {
        m_bus.disconnect(QLatin1String(kService), m_componentPath, QLatin1String(kComponentInterface),
                         QStringLiteral("globalShortcutPressed"), this, SLOT(onPressed(QString, QString, qlonglong)));
        m_bus.disconnect(QLatin1String(kService), m_componentPath, QLatin1String(kComponentInterface),
                         QStringLiteral("globalShortcutReleased"), this, SLOT(onReleased(QString, QString, qlonglong)));
    }
    m_componentPath = componentPath;
    m_bus.connect(QLatin1String(kService), m_componentPath, QLatin1String(kComponentInterface),
                  QStringLiteral("globalShortcutPressed"), this, SLOT(onPressed(QString, QString, qlonglong)));
    m_bus.connect(QLatin1String(kService), m_componentPath, QLatin1String(kComponentInterface),
                  QStringLiteral("globalShortcutReleased"), this, SLOT(onReleased(QString, QString, qlonglong)));
}

void KGlobalAccelShortcut::unbind()
{
    ++m_generation;
    if (!m_active)
        return;
    m_active = false;
    // The key goes back to the desktop; nobody waits for the answer.
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kInterface), QStringLiteral("setInactive"));
    call << actionId();
    m_bus.asyncCall(call);
}

void KGlobalAccelShortcut::onPressed(const QString& component, const QString& action, qlonglong)
{
    if (m_active && component == m_component && action == m_request.id)
        emit pressed();
}

void KGlobalAccelShortcut::onReleased(const QString& component, const QString& action, qlonglong)
{
    if (m_active && component == m_component && action == m_request.id)
        emit released();
}

} // namespace dictra
