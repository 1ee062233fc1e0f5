// SPDX-License-Identifier: MIT
// The portal backends against a fake org.freedesktop.portal.Desktop on the test session's private
// bus: the hotkey through GlobalShortcuts (bound only when the portal hands the shortcut back;
// Activated and Deactivated as press and release), paste through RemoteDesktop, and what the user
// is told when a dialog is refused or cancelled or no portal runs.
#include "core/hotkey/HotkeyManager.h"
#include "core/settings/RestoreTokenSettings.h"
#include "fakes/FakePortal.h"
#include "fakes/StoredPreferences.h"
#include "fakes/TestSupport.h"
#include "platform/injection/portal/RemoteDesktopInjector.h"
#include "platform/keyevents/portal/PortalGlobalShortcut.h"
#include "platform/keyevents/shortcut/ShortcutKeyEventSource.h"
#include "platform/permissions/wayland/WaylandPermissions.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <memory>
#include <optional>

namespace dictra {
namespace {

// Turns the event loop until the condition holds, or gives up after timeoutMs. The cases need it
// because the hotkey source, the injector and the fake portal talk over D-Bus, where answers and
// signals arrive as events: a case starts something, waits here for a state or a count, then
// compares. The condition is tested before the deadline, so one that already holds returns true
// without handling any event, and one fulfilled in the last round still counts.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // With nothing pending this returns at once instead of using its 20 ms, so the short sleep
        // after it keeps the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// A key source whose only service is the portal: when that one cannot bind, no other is left to
// try and the source goes straight to its fallback. The vector is filled with push_back because an
// initializer list would have to copy the unique_ptr.
std::unique_ptr<ShortcutKeyEventSource> portalSource()
{
    std::vector<std::unique_ptr<GlobalShortcut>> services;
    services.push_back(std::make_unique<PortalGlobalShortcut>());
    return std::make_unique<ShortcutKeyEventSource>(std::move(services));
}

// The choice handed to WaylandPermissions in the cases about messages: keys through the portal
// with a compositor binding as the fallback, paste through RemoteDesktop.
BackendChoice gnomeChoice()
{
    BackendChoice choice;
    choice.keys = KeysBackend::portal;
    choice.keysFallbacks = {KeysBackend::compositorBinding};
    choice.paste = PasteBackend::remoteDesktop;
    return choice;
}

// The fake is a member, so it outlives the sources, managers and injectors a case makes as locals,
// and TearDown checks its protocol errors once those are gone. Preferences are cleared before each
// case, which keeps a chord or restore token of one case out of the next.
class PortalTest : public ::testing::Test {
protected:
    void SetUp() override { test::clearPreferences(); }
    void TearDown() override { resetPortal(); }

    // The fake, running unless the case wants no portal at all.
    std::optional<test::FakePortal> portal;
    // Ends the fake, after checking that every call it got was one the real portal accepts.
    void resetPortal()
    {
        // Empty before the first start and in the cases without a portal. The check is an EXPECT,
        // so the fake is taken down even when it fails.
        if (portal) {
            EXPECT_TRUE(portal->protocolErrors().isEmpty())
                << portal->protocolErrors().join(QLatin1Char('\n')).toStdString();
        }
        portal.reset();
    }
    void startPortal()
    {
        // An earlier fake leaves by way of resetPortal: emplace alone would destroy it too, but
        // without looking at its protocol errors.
        resetPortal();
        portal.emplace();
        ASSERT_TRUE(portal->start()) << "org.freedesktop.portal.Desktop is taken on this bus";
    }
};

TEST_F(PortalTest, ActivatedAndDeactivatedArePressAndRelease)
{
    startPortal();
    auto source = portalSource();
    HotkeyManager manager(*source);
    int downs = 0;
    int ups = 0;
    QObject::connect(&manager, &HotkeyManager::hotkeyDown, [&] { ++downs; });
    QObject::connect(&manager, &HotkeyManager::hotkeyUp, [&] { ++ups; });
    ASSERT_TRUE(manager.start());
    // A true start() only means the binding has begun; it is true as well in the cases further
    // down that end without any shortcut. The portal's answer comes later, so the state is waited
    // for.
    ASSERT_TRUE(waitUntil([&] { return source->state() == ShortcutKeyEventSource::State::bound; }));
    EXPECT_EQ(source->boundBy(), QStringLiteral("portal"));
    // An option that was not sent reads as an invalid QVariant, so this tells that the token was
    // part of the call whatever its text.
    EXPECT_EQ(
        portal->lastOptions(QStringLiteral("CreateSession")).value(QStringLiteral("session_handle_token")).isValid(),
        true);

    portal->activate(QStringLiteral("push-to-talk"), true);
    ASSERT_TRUE(waitUntil([&] { return downs == 1; }));
    EXPECT_EQ(ups, 0);
    portal->activate(QStringLiteral("another-shortcut"), false);
    portal->activate(QStringLiteral("push-to-talk"), false);
    ASSERT_TRUE(waitUntil([&] { return ups == 1; }));
    EXPECT_EQ(downs, 1);

    // Stopping gives the shortcut back.
    manager.stop();
    // The source and the manager are still alive here, so the closed session is the work of stop()
    // and not of a destructor.
    EXPECT_TRUE(waitUntil([&] { return portal->closedSessions() == 1; }));
}

// A chord of the user's own is asked for by its trigger text and pressed and released as the
// hotkey; another chord given later is bound anew at once.
TEST_F(PortalTest, ACustomChordIsAskedForByItsTriggerAndIsPressAndRelease)
{
    startPortal();
    auto source = portalSource();
    HotkeyManager manager(*source);
    int downs = 0;
    int ups = 0;
    QObject::connect(&manager, &HotkeyManager::hotkeyDown, [&] { ++downs; });
    QObject::connect(&manager, &HotkeyManager::hotkeyUp, [&] { ++ups; });
    // Modifiers are written in capitals and the key by its keysym name, so the D of the chord
    // becomes a small d while F9 stays as it is.
    const struct {
        const char* chord;
        const char* trigger;
    } cases[] = {{"Ctrl+Alt+D", "CTRL+ALT+d"}, {"F9", "F9"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chord);
        const KeyChord chord = KeyChord::fromPortableText(QString::fromLatin1(c.chord)).value();
        ASSERT_TRUE(manager.setHotkey(chord));
        // Manager and source are told separately: the manager which chord is the hotkey, the
        // source what to ask the portal for. On the second round both are running already, and
        // this call alone has to bring about the new binding.
        source->setHotkey(chord);
        if (!manager.isRunning()) {
            ASSERT_TRUE(manager.start());
        }
        // Both halves are needed on the second round: bound alone could still be the binding of
        // Ctrl+Alt+D, and the trigger alone says that F9 was asked for, not that it was granted.
        ASSERT_TRUE(waitUntil([&] {
            return source->state() == ShortcutKeyEventSource::State::bound &&
                   portal->askedTriggers().contains(QString::fromLatin1(c.trigger));
        })) << portal->askedTriggers().join(' ').toStdString();
        EXPECT_EQ(portal->askedTriggers().last(), QString::fromLatin1(c.trigger));

        downs = ups = 0;
        portal->activate(QStringLiteral("push-to-talk"), true);
        ASSERT_TRUE(waitUntil([&] { return downs == 1; }));
        EXPECT_EQ(ups, 0);
        portal->activate(QStringLiteral("push-to-talk"), false);
        ASSERT_TRUE(waitUntil([&] { return ups == 1; }));
        EXPECT_EQ(downs, 1);
    }
    manager.stop();
}

// Every hotkey action is a shortcut of the one session, with an id of its own: its Activated is
// reported by name, never as the dictation; another chord for it is asked for at once, and one
// the desktop does not bind leaves the dictation bound.
TEST_F(PortalTest, EveryActionIsAShortcutOfTheSessionAndIsReportedByName)
{
    startPortal();
    auto source = portalSource();
    HotkeyManager manager(*source);
    int downs = 0;
    QStringList pressed;
    QObject::connect(&manager, &HotkeyManager::hotkeyDown, [&] { ++downs; });
    QObject::connect(&manager, &HotkeyManager::actionPressed, [&](const QString& action) { pressed << action; });
    const QString pasteLast = QString::fromLatin1(HotkeyActions::kPasteLast);
    ASSERT_TRUE(manager.addAction(
        {pasteLast, QStringLiteral("Paste again"), KeyChord(Qt::AltModifier, Qt::Key_Space), RecordingMode::toggle}));
    // Given before start(), so that the first session already asks for both shortcuts.
    source->setActions(manager.actions().actions());
    ASSERT_TRUE(manager.start());
    ASSERT_TRUE(waitUntil([&] { return source->state() == ShortcutKeyEventSource::State::bound; }));
    // The dictation comes first with its default chord, as the preferences are empty, then the
    // added action. Later sessions append to this same list.
    EXPECT_EQ(portal->askedTriggers(), (QStringList{QStringLiteral("CTRL+space"), QStringLiteral("ALT+space")}));

    portal->activate(QStringLiteral("paste-last"), true);
    ASSERT_TRUE(waitUntil([&] { return !pressed.isEmpty(); }));
    EXPECT_EQ(pressed, QStringList{pasteLast});
    portal->activate(QStringLiteral("paste-last"), false);
    portal->activate(QStringLiteral("push-to-talk"), true);
    ASSERT_TRUE(waitUntil([&] { return downs == 1; }));
    portal->activate(QStringLiteral("push-to-talk"), false);
    // The dictation's press is reported twice over, as hotkeyDown and as actionPressed under its
    // own name, so the list now holds two names while downs is 1.
    EXPECT_EQ(pressed, (QStringList{pasteLast, QString::fromLatin1(HotkeyActions::kDictate)}));

    // Another chord: bound anew in a session of its own, pressed by the same id.
    ASSERT_TRUE(manager.setChord(pasteLast, KeyChord(Qt::NoModifier, Qt::Key_F9)));
    source->setActions(manager.actions().actions());
    // The list has 2 triggers from the first session and grows to 4 with the new one. Waiting for
    // bound alone could be satisfied by the old session.
    ASSERT_TRUE(waitUntil([&] {
        return source->state() == ShortcutKeyEventSource::State::bound && portal->askedTriggers().size() == 4;
    })) << portal->askedTriggers().join(' ').toStdString();
    // Past the first two entries, both shortcuts appear again though only one chord changed: a
    // session is bound as a whole.
    EXPECT_EQ(portal->askedTriggers().mid(2), (QStringList{QStringLiteral("CTRL+space"), QStringLiteral("F9")}));
    pressed.clear();
    portal->activate(QStringLiteral("paste-last"), true);
    ASSERT_TRUE(waitUntil([&] { return !pressed.isEmpty(); }));
    EXPECT_EQ(pressed, QStringList{pasteLast});
    portal->activate(QStringLiteral("paste-last"), false);
    // Held instead of toggled: the keys are the same, nothing is bound anew.
    QList<HotkeyAction> held = manager.actions().actions();
    held.last().mode = RecordingMode::hold;
    source->setActions(held);
    // Read without turning the event loop, so it shows what setActions itself did to the state.
    EXPECT_EQ(source->state(), ShortcutKeyEventSource::State::bound);

    // The desktop keeps the action's trigger to itself: the dictation is bound all the same.
    portal->setWithheldShortcut(QStringLiteral("paste-last"));
    ASSERT_TRUE(manager.setChord(pasteLast, KeyChord(Qt::NoModifier, Qt::Key_F10)));
    source->setActions(manager.actions().actions());
    // Again 2 more triggers, 4 + 2 = 6: the withheld shortcut is still asked for, it just does not
    // come back.
    ASSERT_TRUE(waitUntil([&] {
        return source->state() == ShortcutKeyEventSource::State::bound && portal->askedTriggers().size() == 6;
    }));
    downs = 0;
    portal->activate(QStringLiteral("push-to-talk"), true);
    ASSERT_TRUE(waitUntil([&] { return downs == 1; }));
    portal->activate(QStringLiteral("push-to-talk"), false);
    EXPECT_EQ(source->state(), ShortcutKeyEventSource::State::bound);
    manager.stop();
}

TEST_F(PortalTest, ABindingThatBindsNothingFallsBackToTheKeyBindingAndSaysSo)
{
    struct Case {
        const char* name;
        bool portalRuns;
        bool bindsShortcuts;
        const char* failingMethod;
        uint response;
    };
    // Response 0 is success, 1 a cancel by the user and 2 another end. The first row shows why the
    // response is not enough: the portal reports success yet returns no shortcut, and that must
    // count as unbound.
    const Case cases[] = {
        {"Plasma 5.27: success, no shortcut", true, false, "", 0},
        {"the user cancelled the dialog", true, true, "BindShortcuts", 1},
        {"the dialog ended otherwise", true, true, "BindShortcuts", 2},
        {"no session", true, true, "CreateSession", 2},
        {"no portal", false, true, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed here as well as in startPortal, since the row without a portal never calls that
        // and would find the fake of the row before it still on the bus.
        resetPortal();
        if (c.portalRuns) {
            startPortal();
            portal->setBindsShortcuts(c.bindsShortcuts);
            if (*c.failingMethod)
                portal->setResponse(QLatin1String(c.failingMethod), c.response);
        }
        auto source = portalSource();
        // Listens before start(), so the one signal cannot be missed.
        QSignalSpy fellBack(source.get(), &ShortcutKeyEventSource::fellBackToBinding);
        // Holds a pointer to the source and follows its state: the same object says no binding is
        // needed before the start and asks for one after the fallback.
        WaylandPermissions permissions({[] { return true; }, QString()}, gnomeChoice(), QStringLiteral("GNOME"), false,
                                       source.get());
        EXPECT_FALSE(permissions.hotkeyNeedsBinding());
        HotkeyManager manager(*source);
        ASSERT_TRUE(manager.start());
        ASSERT_TRUE(waitUntil([&] { return fellBack.count() == 1; }));
        EXPECT_EQ(source->state(), ShortcutKeyEventSource::State::fellBack);
        EXPECT_TRUE(permissions.hotkeyNeedsBinding());
        EXPECT_TRUE(permissions.missingFeatures().join(QLatin1Char('\n')).contains(QStringLiteral("dictradesk toggle")))
            << permissions.missingFeatures().join(QLatin1Char('\n')).toStdString();
        // The signal's first argument is the same text that problem() keeps for later readers.
        EXPECT_EQ(fellBack.first().first().toString(), source->problem());
    }
}

TEST_F(PortalTest, RemoteDesktopPastesOnceTheKeyboardIsGranted)
{
    startPortal();
    RemoteDesktopInjector injector;
    EXPECT_FALSE(injector.canPost());
    // Waits for any end of the start, not for ready, so a refusal shows up as a wrong state on the
    // next line instead of as a timeout.
    ASSERT_TRUE(waitUntil([&] { return injector.state() != RemoteDesktopInjector::State::starting; }));
    ASSERT_EQ(injector.state(), RemoteDesktopInjector::State::ready);
    // The device types are bits: 1 is the keyboard alone, without pointer (2) or touchscreen (4).
    EXPECT_EQ(portal->lastOptions(QStringLiteral("SelectDevices")).value(QStringLiteral("types")).toUInt(), 1u);
    // Version 1 knows no persistence.
    EXPECT_FALSE(portal->lastOptions(QStringLiteral("SelectDevices")).contains(QStringLiteral("persist_mode")));

    ASSERT_TRUE(injector.beginPaste().posted);
    // Evdev codes with 1 for down and 0 for up. Ctrl encloses V on both sides; released earlier,
    // it would leave a plain v to be typed.
    const QList<QPair<int, uint>> ctrlV = {{KEY_LEFTCTRL, 1}, {KEY_V, 1}, {KEY_V, 0}, {KEY_LEFTCTRL, 0}};
    EXPECT_TRUE(waitUntil([&] { return portal->keys().size() == ctrlV.size(); }));
    EXPECT_EQ(portal->keys(), ctrlV);
}

TEST_F(PortalTest, RemoteDesktopKeepsTheGrantWherePortalsCan)
{
    startPortal();
    // Set before an injector exists, because its start picks the options by the version it finds.
    portal->setRemoteDesktopVersion(2);
    portal->setRestoreToken(QStringLiteral("token-1"));
    // Kept in the settings between runs; an instance of them each time, as in two runs.
    {
        Settings settings;
        RestoreTokenAdapter tokens(settings);
        RemoteDesktopInjector first(&tokens);
        ASSERT_TRUE(waitUntil([&] { return first.state() == RemoteDesktopInjector::State::ready; }));
        // Mode 2 asks the portal to keep the grant until it is revoked.
        EXPECT_EQ(portal->lastOptions(QStringLiteral("SelectDevices")).value(QStringLiteral("persist_mode")).toUInt(),
                  2u);
        EXPECT_FALSE(portal->lastOptions(QStringLiteral("SelectDevices")).contains(QStringLiteral("restore_token")));
    }
    Settings settings;
    // Read through a new Settings object, so the token must have reached the store and not just
    // the memory of the first one.
    EXPECT_EQ(settings.text(Setting::remoteDesktopRestoreToken), QStringLiteral("token-1"));
    RestoreTokenAdapter tokens(settings);
    RemoteDesktopInjector second(&tokens);
    ASSERT_TRUE(waitUntil([&] { return second.state() == RemoteDesktopInjector::State::ready; }));
    EXPECT_EQ(portal->lastOptions(QStringLiteral("SelectDevices")).value(QStringLiteral("restore_token")).toString(),
              QStringLiteral("token-1"));
}

TEST_F(PortalTest, ADeclinedOrMissingRemoteDesktopLeavesTheTextOnTheClipboardAndSaysSo)
{
    struct Case {
        const char* name;
        bool portalRuns;
        const char* failingMethod;
        uint response;
        RemoteDesktopInjector::State expected;
    };
    // Any refusal by a running portal ends as refused, whichever step it came at; unavailable is
    // kept for a bus without a portal.
    const Case cases[] = {
        {"the user declined", true, "Start", 1, RemoteDesktopInjector::State::refused},
        {"the dialog ended otherwise", true, "Start", 2, RemoteDesktopInjector::State::refused},
        {"devices refused", true, "SelectDevices", 2, RemoteDesktopInjector::State::refused},
        {"no portal", false, "", 0, RemoteDesktopInjector::State::unavailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetPortal();
        if (c.portalRuns) {
            startPortal();
            portal->setResponse(QLatin1String(c.failingMethod), c.response);
        }
        RemoteDesktopInjector injector;
        WaylandPermissions permissions({[] { return true; }, QString()}, gnomeChoice(), QStringLiteral("GNOME"), false,
                                       nullptr, &injector);
        // GNOME with Qt on XWayland: nothing is missing while the desktop asks.
        EXPECT_TRUE(permissions.missingFeatures().isEmpty())
            << permissions.missingFeatures().join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(waitUntil([&] { return injector.state() != RemoteDesktopInjector::State::starting; }));
        EXPECT_EQ(injector.state(), c.expected);
        EXPECT_FALSE(injector.canPost());
        // A paste tried all the same reports that nothing was posted, which tells the caller that
        // the text is still to be pasted by hand.
        EXPECT_FALSE(injector.beginPaste().posted);
        EXPECT_TRUE(permissions.missingFeatures().join(QLatin1Char('\n')).contains(QStringLiteral("clipboard")));
        if (portal) {
            EXPECT_TRUE(portal->keys().isEmpty());
        }
    }
}

} // namespace
} // namespace dictra
