// SPDX-License-Identifier: MIT
// The application's settings while it runs: both settings surfaces open over one edit copy, and a
// hotkey saved in the dashboard rebinding at once, on the session's X server (XInput2, keys typed
// with xdotool) and through a fake GlobalShortcuts portal on the test session's bus.
#include "BuildInfo.h"
#include "app/AppDelegate.h"
#include "core/APIKeyStore.h"
#include "core/settings/Settings.h"
#include "fakes/FakePortal.h"
#include "fakes/TestSupport.h"
#include "platform/keyevents/shortcut/ShortcutKeyEventSource.h"
#include "platform/secrets/keychain/KeychainSecretStore.h"
#include "ui/dashboard/HistoryView.h"
#include "ui/settings/SettingsView.h"

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace dictra {
namespace {

// Runs the whole application delegate in the test process and checks that settings changes take
// effect without a restart. Edits go in through the views found here among the visible top-level
// windows (null if none holds one), and the results are read from the other view's draft, the
// hotkey manager or the triggers the fake portal was asked for. The fixture clears the stored
// preferences around each test, so each begins with the default hotkey. Key presses and portal
// answers arrive through the event loop, so the tests wait for a state before they check it.
template <typename T> T* shownView()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* view = window->findChild<T*>(); view && window->isVisible())
            return view;
    }
    return nullptr;
}

// The assertions end only this helper, not the test that calls it; a chord that was never typed
// then also shows up in the caller's waits. The event loop stands still while the tool runs, so
// the key events are handled in the caller's next wait.
void xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    ASSERT_TRUE(tool.waitForFinished(10000));
    ASSERT_EQ(tool.exitCode(), 0) << arguments.join(QLatin1Char(' ')).toStdString();
}

class SettingsLive : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Typed keys need a real X server. A failure here skips the test body, though TearDown
        // still runs.
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        // No key and a service address where nothing listens: a dictation the hotkey starts
        // sends nothing anywhere.
        KeychainSecretStore store;
        ASSERT_TRUE(store.remove(QString::fromLatin1(build::appId), QString::fromLatin1(APIKeyStore::kAccount)).ok);
        test::clearPreferences();
        qputenv("DICTRADESK_API_BASE_URL", "http://127.0.0.1:9");
    }
    void TearDown() override
    {
        qunsetenv("DICTRADESK_API_BASE_URL");
        // Keeps the hotkeys and output modes saved by one test from reaching whatever runs next.
        test::clearPreferences();
    }
};

TEST_F(SettingsLive, BothSurfacesEditOneCopyAndTheDashboardRebindsTheX11HotkeyAtOnce)
{
    AppDelegate delegate(QStringList{});
    delegate.start();
    HotkeyManager& hotkeys = delegate.hotkeyManager();
    ASSERT_TRUE(hotkeys.isRunning());
    delegate.openSettings();
    delegate.openHistory();
    auto* window = shownView<SettingsView>();
    auto* dashboard = shownView<HistoryView>();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(dashboard, nullptr);
    dashboard->setSelectedTab(HistoryView::settingsTab);

    // These two setters change only the shared edit copy. The window's draft therefore shows the
    // new chord while the hotkey manager still holds control-space, the default after the cleared
    // preferences.
    dashboard->setSelectedHotkey(HotkeyType::commandShiftSpace);
    dashboard->setSelectedOutputMode(OutputMode::clipboardOnly);
    EXPECT_EQ(window->draft().hotkey, HotkeyType::commandShiftSpace) << "the window shows the dashboard's edit";
    EXPECT_EQ(hotkeys.currentHotkey(), HotkeyType::controlSpace) << "nothing applies before the save";
    dashboard->saveSettings();
    EXPECT_EQ(hotkeys.currentHotkey(), HotkeyType::commandShiftSpace);
    window->hide();
    window->show();
    EXPECT_EQ(window->draft().hotkey, HotkeyType::commandShiftSpace) << "shown again, the window loads the save";
    EXPECT_EQ(window->draft().outputMode, OutputMode::clipboardOnly);

    // A save in the window reaches the dashboard the same way, with nothing stale written back.
    window->setSelectedOutputMode(OutputMode::paste);
    window->saveSettings();
    EXPECT_EQ(dashboard->settingsDraft().outputMode, OutputMode::paste);
    // The window changed only the output mode, but its save covers the hotkey too. A draft still
    // holding control-space would have undone the dashboard's change here.
    EXPECT_EQ(dashboard->settingsDraft().hotkey, HotkeyType::commandShiftSpace);
    EXPECT_EQ(hotkeys.currentHotkey(), HotkeyType::commandShiftSpace);

    // The old chord starts nothing now; the new one does, without a restart.
    QSignalSpy downs(&hotkeys, &HotkeyManager::hotkeyDown);
    // Typed while the spy is already listening, so a binding left over from before the save would
    // add a second press to the count below.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+space")});
    // Held down rather than tapped, so that the pressed state lasts until the wait below can see
    // it.
    xdotool({QStringLiteral("keydown"), QStringLiteral("super+shift+space")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return hotkeys.isHotkeyPressed(); }, 5000)) << "the new chord was not seen";
    QCoreApplication::processEvents();
    // Besides ending the press, this lets go of the modifiers, which the X server would otherwise
    // keep held for later input.
    xdotool({QStringLiteral("keyup"), QStringLiteral("space"), QStringLiteral("shift"), QStringLiteral("super")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hotkeys.isHotkeyPressed(); }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(downs.size(), 1) << "only the new chord pressed the hotkey";
    delegate.shutDown();
}

TEST_F(SettingsLive, TheDashboardRebindsThroughThePortalAtOnce)
{
    // Declared before the delegate, so it is destroyed after it, and started first, so the
    // portal's name is on the bus when the application looks for it.
    test::FakePortal portal;
    ASSERT_TRUE(portal.start()) << "org.freedesktop.portal.Desktop is taken on this bus";
    // The variable is needed only while the delegate is built, which is when the key backend is
    // chosen. Unsetting it right after keeps it from later tests.
    qputenv("DICTRADESK_BACKEND_KEYS", "portal");
    AppDelegate delegate(QStringList{QStringLiteral("org.freedesktop.portal.Desktop")});
    qunsetenv("DICTRADESK_BACKEND_KEYS");
    ShortcutKeyEventSource* shortcuts = delegate.platform().shortcuts;
    ASSERT_NE(shortcuts, nullptr);
    delegate.start();
    // Binding is an exchange over the bus that goes on after start() has returned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shortcuts->state() == ShortcutKeyEventSource::State::bound; }, 5000));
    EXPECT_EQ(portal.askedTriggers(), QStringList{QStringLiteral("CTRL+space")});

    delegate.openHistory();
    auto* dashboard = shownView<HistoryView>();
    ASSERT_NE(dashboard, nullptr);
    dashboard->setSelectedTab(HistoryView::settingsTab);
    dashboard->setSelectedHotkey(HotkeyType::optionSpace);
    dashboard->saveSettings();
    // Both conditions are needed: the state may still be bound from the first chord, and a second
    // trigger alone shows only that the portal was asked, not that the binding is complete.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return portal.askedTriggers().size() == 2 && shortcuts->state() == ShortcutKeyEventSource::State::bound;
        },
        5000))
        << portal.askedTriggers().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(portal.askedTriggers().last(), QStringLiteral("ALT+space"));

    // The portal's press of the new binding is the hotkey's press.
    QSignalSpy downs(&delegate.hotkeyManager(), &HotkeyManager::hotkeyDown);
    // The flag tells a press (true) from a release (false). Both travel over the bus, hence the
    // waits.
    portal.activate(QStringLiteral("push-to-talk"), true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return downs.size() == 1; }, 5000));
    portal.activate(QStringLiteral("push-to-talk"), false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !delegate.hotkeyManager().isHotkeyPressed(); }, 5000));
    delegate.shutDown();
}

// The paste-again chord stored in the settings is a shortcut of the portal session of its own,
// from the start and again at once when the settings change; its press is the action's.
TEST_F(SettingsLive, ThePasteAgainChordIsBoundThroughThePortalAndPressedByName)
{
    test::FakePortal portal;
    ASSERT_TRUE(portal.start()) << "org.freedesktop.portal.Desktop is taken on this bus";
    Settings stored;
    // Stored before the delegate exists, so the first binding already has to include F9.
    ASSERT_TRUE(stored.setValue(Setting::pasteLastHotkey, QStringLiteral("F9")));
    qputenv("DICTRADESK_BACKEND_KEYS", "portal");
    AppDelegate delegate(QStringList{QStringLiteral("org.freedesktop.portal.Desktop")});
    qunsetenv("DICTRADESK_BACKEND_KEYS");
    ShortcutKeyEventSource* shortcuts = delegate.platform().shortcuts;
    ASSERT_NE(shortcuts, nullptr);
    delegate.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shortcuts->state() == ShortcutKeyEventSource::State::bound; }, 5000));
    // The inner parentheses keep the preprocessor from splitting the list at its comma into a
    // third macro argument.
    EXPECT_EQ(portal.askedTriggers(), (QStringList{QStringLiteral("CTRL+space"), QStringLiteral("F9")}));

    QSignalSpy pressed(&delegate.hotkeyManager(), &HotkeyManager::actionPressed);
    QSignalSpy downs(&delegate.hotkeyManager(), &HotkeyManager::hotkeyDown);
    portal.activate(QStringLiteral("paste-last"), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pressed.size() == 1; }, 5000));
    EXPECT_EQ(pressed.first().first().toString(), QString::fromLatin1(HotkeyActions::kPasteLast));
    portal.activate(QStringLiteral("paste-last"), false);
    // Gives a hotkeyDown that came late the chance to reach the spy, so that the count of 0 means
    // the paste chord didn't also start a dictation.
    QCoreApplication::processEvents();
    EXPECT_EQ(downs.size(), 0);

    // Written straight to the settings with no view or save involved: the running application has
    // to notice the stored value change by itself.
    ASSERT_TRUE(stored.setValue(Setting::pasteLastHotkey, QStringLiteral("F10")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return portal.askedTriggers().contains(QStringLiteral("F10")) &&
                   shortcuts->state() == ShortcutKeyEventSource::State::bound;
        },
        5000))
        << portal.askedTriggers().join(QLatin1Char(',')).toStdString();
    // The portal's list grows with each binding, and a new one asks for the whole set again. After
    // a single rebind it reads CTRL+space, F9, CTRL+space, F10, so the last entry is the new chord
    // and the one at size - 2, index 2, is the main hotkey, bound again beside it. Looking only at
    // the end allows for further rebinds in between.
    EXPECT_EQ(portal.askedTriggers().last(), QStringLiteral("F10"));
    EXPECT_EQ(portal.askedTriggers().value(portal.askedTriggers().size() - 2), QStringLiteral("CTRL+space"));
    delegate.shutDown();
}

} // namespace
} // namespace dictra
