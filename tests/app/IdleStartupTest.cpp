// SPDX-License-Identifier: MIT
// The application at rest after its start-up, in a process of its own (the font database of a
// process is loaded once and never let go): nothing it made loads the font database until a
// window with text is first shown, and the tray's popover, made on its first click, works.
#include "BuildInfo.h"
#include "app/AppDelegate.h"
#include "core/APIKeyStore.h"
#include "core/history/HistoryStore.h"
#include "fakes/TestSupport.h"
#include "platform/secrets/keychain/KeychainSecretStore.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/UnsentListView.h"
#include "ui/dashboard/HistoryWindow.h"
#include "ui/pill/PillView.h"
#include "ui/pill/PillWindow.h"
#include "ui/popover/PopoverWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QSystemTrayIcon>
#include <QTest>
#include <gtest/gtest.h>

namespace dictra {
namespace {

// Fontconfig's caches are mapped into the process when the font database is first listed (the
// first text laid out); nothing else in the program maps them.
int mappedFontCaches()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    int count = 0;
    for (const QByteArray& line : maps.readAll().split('\n'))
        count += line.contains("/fontconfig/") && line.contains(".cache-");
    return count;
}

// Counts the paint events a widget receives.
class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return QObject::eventFilter(watched, event);
    }
};

HistoryWindow* visibleDashboard()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<HistoryWindow*>(w); window && window->isVisible())
            return window;
    }
    return nullptr;
}

TEST(IdleStartup, NothingLoadsTheFontDatabaseUntilThePopoverIsOpenedAndThenItWorks)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_EQ(mappedFontCaches(), 0) << "this test needs a process that has laid out no text yet";
    test::clearPreferences();
    KeychainSecretStore secrets;
    APIKeyStore keys(secrets);
    // With a key stored, no prompt opens: an idle start shows the collapsed pill and the tray icon.
    ASSERT_TRUE(keys.save(QStringLiteral("sk-idle-startup-4f3e2d1c")));
    const QString newest = QStringLiteral("東京で会いましょう。 نراكم غدا. कल मिलते हैं।");
    {
        AppDelegate delegate(QStringList{});
        delegate.historyStore().addEntry(newest, 2.0);
        ASSERT_EQ(mappedFontCaches(), 0);
        PaintCounter pillPaints;
        delegate.start(); // paints nothing yet: that waits for the event loop
        ASSERT_NE(delegate.pillView(), nullptr);
        delegate.pillView()->installEventFilter(&pillPaints);

        ASSERT_NE(delegate.pillWindow(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(delegate.pillWindow()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return pillPaints.paints > 0; }, 5000)) << "the pill is painted";
        ASSERT_NE(delegate.tray(), nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !delegate.tray()->geometry().isEmpty(); }, 5000));
        EXPECT_EQ(delegate.popoverWindow(), nullptr) << "the popover is made on its first click";
        EXPECT_EQ(mappedFontCaches(), 0) << "an idle program has laid out no text";

        // The first click on the tray icon makes the popover and opens it, with the newest entry
        // and the list of unsent dictations.
        emit delegate.tray()->activated(QSystemTrayIcon::Trigger);
        PopoverWindow* popover = delegate.popoverWindow();
        ASSERT_NE(popover, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
        EXPECT_GT(mappedFontCaches(), 0) << "the probe sees the font database once text is laid out";
        auto* recent = popover->findChild<ElidedLabel*>(QStringLiteral("popover.recentText"));
        ASSERT_NE(recent, nullptr);
        EXPECT_EQ(recent->text(), newest);
        EXPECT_NE(popover->findChild<UnsentListView*>(), nullptr);

        // A second click closes it; a later one (past the guard against the click that closed
        // it) opens the same window again.
        emit delegate.tray()->activated(QSystemTrayIcon::Trigger);
        EXPECT_FALSE(popover->isVisible());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                if (!popover->isVisible())
                    emit delegate.tray()->activated(QSystemTrayIcon::Trigger);
                return popover->isVisible();
            },
            3000));
        EXPECT_EQ(delegate.popoverWindow(), popover);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));

        // Its buttons are wired: the dashboard button closes it and opens the dashboard.
        auto* dashboard = popover->findChild<QAbstractButton*>(QStringLiteral("popover.dashboard"));
        ASSERT_NE(dashboard, nullptr);
        QTest::mouseClick(dashboard, Qt::LeftButton);
        EXPECT_FALSE(popover->isVisible());
        EXPECT_TRUE(QTest::qWaitFor([] { return visibleDashboard() != nullptr; }, 5000));
    }
    KeychainSecretStore cleanup;
    cleanup.remove(QString::fromLatin1(build::appId), QString::fromLatin1(APIKeyStore::kAccount));
}

} // namespace
} // namespace dictra
