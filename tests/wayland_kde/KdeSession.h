// SPDX-License-Identifier: MIT
// What the KDE session tests share: waits with deadlines, the services on the session bus, and
// who holds a key in kglobalaccel.
#pragma once

#include "fakes/StoredPreferences.h"
#include "fakes/TestSupport.h"
#include "platform/SessionBusProbe.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QStringList>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace dictra::kdetest {

inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// The desktop services on the session bus, asked as the application asks at start.
inline QStringList servicesOnTheBus()
{
    SessionBusProbe probe;
    std::optional<QStringList> found;
    QObject::connect(&probe, &SessionBusProbe::finished, [&](const QStringList& services) { found = services; });
    probe.start();
    waitUntil([&] { return found.has_value(); }, SessionBusProbe::kTimeoutMs * 3);
    return found.value_or(QStringList());
}

inline QStringList actionId(const QString& component, const QString& action)
{
    return {component, action, component, action};
}

// The action that holds keys in kglobalaccel, if any.
inline QStringList holderOf(int keys)
{
    QDBusMessage action =
        QDBusMessage::createMethodCall(QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/kglobalaccel"),
                                       QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("action"));
    action << keys;
    const QDBusReply<QStringList> reply = QDBusConnection::sessionBus().call(action);
    EXPECT_TRUE(reply.isValid()) << reply.error().message().toStdString();
    return reply.isValid() ? reply.value() : QStringList();
}

// Another program's action holding keys, as KRunner holds Alt+Space on a real Plasma desktop. Where
// Plasma's own KRunner entry (/usr/share/kglobalaccel) already holds them, that is the other action.
inline void takeKeyForAnotherAction(int keys)
{
    if (const QStringList holder = holderOf(keys); !holder.isEmpty()) {
        std::cout << "the keys belong to " << holder.join(QLatin1Char('/')).toStdString() << " already\n";
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QStringList id = actionId(QStringLiteral("other.program"), QStringLiteral("launcher"));
    QDBusMessage doRegister =
        QDBusMessage::createMethodCall(QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/kglobalaccel"),
                                       QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("doRegister"));
    doRegister << id;
    ASSERT_NE(bus.call(doRegister).type(), QDBusMessage::ErrorMessage);
    QDBusMessage set =
        QDBusMessage::createMethodCall(QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/kglobalaccel"),
                                       QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("setShortcut"));
    set << id << QVariant::fromValue(QList<int>{keys}) << uint(2 | 4);
    const QDBusReply<QList<int>> reply = bus.call(set);
    ASSERT_TRUE(reply.isValid()) << reply.error().message().toStdString();
    ASSERT_EQ(reply.value(), QList<int>{keys});
    ASSERT_EQ(holderOf(keys).value(0), id.value(0));
}

class KdeSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(qEnvironmentVariable("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"))
            << "runs inside scripts/test-env-kwin.sh";
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
        test::clearPreferences();
    }
};

} // namespace dictra::kdetest
