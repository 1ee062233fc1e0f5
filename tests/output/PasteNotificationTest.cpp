// SPDX-License-Identifier: MIT
// A paste that could not be posted reaches the user as a desktop notification: a real
// notification daemon (dunst) on the private bus of scripts/test-env.sh shows it, and its
// history gives it back.
#include "DeliverText.h"
#include "DesktopTools.h"
#include "core/output/OutputDispatcher.h"
#include "fakes/TestSupport.h"
#include "platform/clipboard/qt/QtClipboard.h"
#include "platform/injection/KeystrokeInjector.h"
#include "platform/notifications/dbus/DbusNotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

namespace dictra {
namespace {

// The X server takes the keystrokes, but the events could not be made.
class RefusingInjector final : public KeystrokeInjector {
public:
    bool canPost() const override { return true; }
    PasteStep beginPaste() override { return PasteStep::done(false); }
};

class PasteNotificationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::clearPreferences();
        const QString dunst = QStandardPaths::findExecutable(QStringLiteral("dunst"));
        ASSERT_FALSE(dunst.isEmpty()) << "dunst is missing (scripts/install-deps.sh installs it)";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "needs the private bus of scripts/test-env.sh";
        daemon.start(dunst, {});
        ASSERT_TRUE(daemon.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor(
            [] {
                return QDBusConnection::sessionBus().interface()->isServiceRegistered(
                    QStringLiteral("org.freedesktop.Notifications"));
            },
            10000))
            << "dunst did not take org.freedesktop.Notifications";
    }
    void TearDown() override
    {
        daemon.terminate();
        if (!daemon.waitForFinished(3000))
            daemon.kill();
        daemon.waitForFinished(3000);
    }

    QProcess daemon;
};

TEST_F(PasteNotificationTest, FailedPasteIsShownByTheNotificationDaemon)
{
    QtClipboard clipboard;
    RefusingInjector injector;
    OutputDispatcher dispatcher(clipboard, &injector);
    const OutputResult result = test::deliverText(dispatcher, QStringLiteral("words that stay on the clipboard"));
    ASSERT_EQ(result.kind, OutputResult::Kind::copiedToClipboard);
    ASSERT_FALSE(result.message.isEmpty());

    // As the application wires it: the controller's notification goes to the desktop.
    DbusNotifier notifier(QStringLiteral("DictraDesk"), QStringLiteral("org.dictradesk.DictraDesk"));
    QSignalSpy delivered(&notifier, &DbusNotifier::delivered);
    notifier.notify(QStringLiteral("DictraDesk"), result.message);
    ASSERT_TRUE(delivered.wait(5000)) << "the daemon did not take the notification";
    EXPECT_GT(delivered.front().front().toUInt(), 0U);

    // Closed notifications go to dunst's history, which dunstctl reads back.
    test::runTool(QStringLiteral("dunstctl"), {QStringLiteral("close-all")});
    QJsonArray entries;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QJsonDocument history =
                QJsonDocument::fromJson(test::runTool(QStringLiteral("dunstctl"), {QStringLiteral("history")}));
            entries = history.object().value(QStringLiteral("data")).toArray().at(0).toArray();
            return !entries.isEmpty();
        },
        5000));
    const QJsonObject entry = entries.at(0).toObject();
    const auto field = [&](const char* name) {
        return entry.value(QLatin1String(name)).toObject().value(QStringLiteral("data")).toString();
    };
    EXPECT_EQ(field("appname"), QStringLiteral("DictraDesk"));
    EXPECT_EQ(field("summary"), QStringLiteral("DictraDesk"));
    EXPECT_EQ(field("body"), result.message);
}

} // namespace
} // namespace dictra
