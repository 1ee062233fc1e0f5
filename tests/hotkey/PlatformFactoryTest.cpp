// SPDX-License-Identifier: MIT
// The backends chosen for a session: the rules as a table, then the factory on the platform the
// test is registered for (DICTRA_EXPECT_PLATFORM): working X11 backends on the session's X
// server, honest "not available" ones on the offscreen platform.
#include "platform/PlatformFactory.h"

#include "core/hotkey/CompositorBinding.h"
#include "core/hotkey/HotkeyManager.h"
#include "fakes/TestSupport.h"
#include "platform/BackendChoice.h"
#include "platform/SessionBusProbe.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace dictra {
namespace {

// Checks how backends are picked for a desktop session and then the services built from that
// choice. The lists here stand for the interfaces a compositor announces, and the table tests pass
// them to chooseBackends() as part of a SessionProbe, with no display involved. Other tables cover
// the Qt platform name and the lines a user adds to a compositor's configuration. The last two
// tests run for real: one builds the services on the platform named in the environment and expects
// working keys and paste on X11 only, the other waits for the session bus probe in the event loop.
const QStringList kSway = {"wl_compositor", "wl_seat", "zwlr_layer_shell_v1", "zwp_virtual_keyboard_manager_v1",
                           "zwlr_data_control_manager_v1"};
// Differs from the sway list in one entry: org_kde_kwin_fake_input in place of the virtual
// keyboard manager. That alone turns paste=virtual-keyboard into paste=fake-input in the table
// below.
const QStringList kKwin = {"wl_compositor", "wl_seat", "zwlr_layer_shell_v1", "org_kde_kwin_fake_input",
                           "zwlr_data_control_manager_v1"};
// Has no layer shell, no data control and no virtual keyboard, so the choice falls back to Qt's
// clipboard and a plain window, and pasting depends on the portal being on the bus.
const QStringList kGnome = {"wl_compositor", "wl_seat", "xdg_wm_base"};

// The rows pair up so that one difference explains one change. GNOME with the portal service gives
// "keys=portal>binding paste=remote-desktop", while without it the same session gives
// "keys=binding paste=none".
TEST(BackendChoiceTest, FollowsWhatTheSessionOffers)
{
    struct Case {
        const char* name;
        // In order: Qt's platform name, whether there is a Wayland compositor, the interfaces it
        // announces, and the services on the bus, which are empty when left out. The first two are
        // separate because "xcb" with true is Qt running on XWayland.
        SessionProbe probe;
        // The names go in the order keys, paste, clipboard, pill. An empty one leaves that choice
        // to the probe, so {"binding", "", "", ""} on Plasma changes the keys and keeps
        // paste=fake-input.
        BackendOverrides overrides;
        // The text of describe(). A ">" separates key backends in the order they are tried, so
        // "portal>kglobalaccel>binding" ends with the binding the user sets up by hand. Forcing
        // kglobalaccel drops the portal from the front but keeps that last resort.
        const char* expected;
        // Counts the override names that were not understood. "evdev", "ydotool" and "bubble" make
        // 3, the empty clipboard name makes none, and the backends are then those of the plain
        // sway row.
        int problems;
    };
    const Case cases[] = {
        {"X11", {"xcb", false, {}}, {}, "keys=x11 paste=xtest clipboard=qt pill=window", 0},
        {"offscreen", {"offscreen", false, {}}, {}, "keys=none paste=none clipboard=qt pill=window", 0},
        {"sway",
         {"wayland", true, kSway},
         {},
         "keys=binding paste=virtual-keyboard clipboard=data-control pill=layer-shell",
         0},
        {"sway, ext data-control only",
         {"wayland", true, {"wl_seat", "zwp_virtual_keyboard_manager_v1", "ext_data_control_manager_v1"}},
         {},
         "keys=binding paste=virtual-keyboard clipboard=data-control pill=window",
         0},
        {"Plasma 5.27 without its services on the bus: fake input pastes",
         {"wayland", true, kKwin},
         {},
         "keys=binding paste=fake-input clipboard=data-control pill=layer-shell",
         0},
        {"Plasma 5.27: the portal first, kglobalaccel when it binds nothing",
         {"wayland", true, kKwin, {kPortalService, kGlobalAccelService}},
         {},
         "keys=portal>kglobalaccel>binding paste=fake-input clipboard=data-control pill=layer-shell",
         0},
        {"GNOME: the portals, Qt on XWayland with the X11 clipboard",
         {"xcb", true, kGnome, {kPortalService}},
         {},
         "keys=portal>binding paste=remote-desktop clipboard=qt pill=window",
         0},
        {"sway with a portal still pastes through its virtual keyboard",
         {"wayland", true, kSway, {kPortalService}},
         {},
         "keys=portal>binding paste=virtual-keyboard clipboard=data-control pill=layer-shell",
         0},
        {"kglobalaccel forced",
         {"wayland", true, kKwin, {kPortalService, kGlobalAccelService}},
         {"kglobalaccel", "remote-desktop", "", ""},
         "keys=kglobalaccel>binding paste=remote-desktop clipboard=data-control pill=layer-shell",
         0},
        {"the key binding forced",
         {"wayland", true, kKwin, {kPortalService, kGlobalAccelService}},
         {"binding", "", "", ""},
         "keys=binding paste=fake-input clipboard=data-control pill=layer-shell",
         0},
        {"GNOME, Qt on XWayland", {"xcb", true, kGnome}, {}, "keys=binding paste=none clipboard=qt pill=window", 0},
        {"sway on XWayland keeps an X11 pill",
         {"xcb", true, kSway},
         {},
         "keys=binding paste=virtual-keyboard clipboard=data-control pill=window",
         0},
        {"forced",
         {"wayland", true, kSway},
         {"none", "none", "qt", "window"},
         "keys=none paste=none clipboard=qt pill=window",
         0},
        {"forced on X11",
         {"xcb", false, {}},
         {"binding", "", "", ""},
         "keys=binding paste=xtest clipboard=qt pill=window",
         0},
        {"unknown names are reported and ignored",
         {"wayland", true, kSway},
         {"evdev", "ydotool", "", "bubble"},
         "keys=binding paste=virtual-keyboard clipboard=data-control pill=layer-shell",
         3},
    };
    for (const Case& c : cases) {
        const BackendChoice choice = chooseBackends(c.probe, c.overrides);
        // Does not stop the test, so one run shows all the rows that a changed rule affects.
        EXPECT_EQ(choice.describe(), QLatin1String(c.expected)) << c.name;
        EXPECT_EQ(choice.problems.size(), c.problems) << c.name;
    }
}

// Who names the focused application for the clean-up's styles: X11's WM_CLASS, a wlroots
// compositor's toplevel list, KWin's window list (announced only to a program its desktop entry
// grants it), nobody on GNOME; XWayland's WM_CLASS would name X11 programs alone.
TEST(BackendChoiceTest, TheFocusedApplicationComesFromWhoeverTellsIt)
{
    // The toplevel list is added here and not in kSway, so that kSway itself can serve as the
    // compositor without one.
    const QStringList swayToplevels = kSway + QStringList{QStringLiteral("zwlr_foreign_toplevel_manager_v1")};
    // This interface being in the list is what "granted" means to the chooser. The row with plain
    // kKwin is the same desktop without the grant and gets no focus backend.
    const QStringList kwinWindows = kKwin + QStringList{QStringLiteral("org_kde_plasma_window_management")};
    struct Case {
        const char* name;
        SessionProbe probe;
        QString forced;
        FocusBackend expected;
        int problems;
    };
    // The two XWayland rows keep the X11 backend from being picked by Qt's platform name alone:
    // with "xcb" and a compositor present, sway uses its toplevel list and GNOME gets none.
    const Case cases[] = {
        {"X11", {"xcb", false, {}}, {}, FocusBackend::x11, 0},
        {"offscreen", {"offscreen", false, {}}, {}, FocusBackend::none, 0},
        {"sway", {"wayland", true, swayToplevels}, {}, FocusBackend::foreignToplevel, 0},
        {"sway on XWayland still asks the compositor",
         {"xcb", true, swayToplevels},
         {},
         FocusBackend::foreignToplevel,
         0},
        {"a wlroots compositor without the toplevel list", {"wayland", true, kSway}, {}, FocusBackend::none, 0},
        {"KWin, granted by the desktop entry", {"wayland", true, kwinWindows}, {}, FocusBackend::plasmaWindows, 0},
        {"KWin, not granted", {"wayland", true, kKwin}, {}, FocusBackend::none, 0},
        {"GNOME, Qt on XWayland", {"xcb", true, kGnome, {kPortalService}}, {}, FocusBackend::none, 0},
        {"forced off", {"wayland", true, swayToplevels}, QStringLiteral("none"), FocusBackend::none, 0},
        {"unknown name", {"xcb", false, {}}, QStringLiteral("atspi"), FocusBackend::x11, 1},
    };
    for (const Case& c : cases) {
        BackendOverrides overrides;
        // Only the focus name is set, so the single problem expected for "atspi" can come from
        // nowhere else. The unknown name is ignored and X11 is still chosen.
        overrides.focus = c.forced;
        const BackendChoice choice = chooseBackends(c.probe, overrides);
        EXPECT_EQ(backendName(choice.focus), backendName(c.expected)) << c.name;
        EXPECT_EQ(choice.problems.size(), c.problems) << c.name;
    }
}

// A forced platform wins over the session, as "offscreen" does on GNOME. Otherwise Wayland is
// taken when present, except on GNOME with an X server also available, where Qt goes to XWayland.
// With neither display the answer is empty.
TEST(BackendChoiceTest, QtPlatformForTheSession)
{
    // The two flags are independent because a Wayland session often has XWayland beside it. The
    // desktop may be a list with colons, so "ubuntu:GNOME" has to count as GNOME.
    struct Case {
        QByteArray forced;
        bool wayland;
        bool x11;
        const char* desktop;
        QByteArray expected;
    };
    const Case cases[] = {
        {"", false, true, "", "xcb"},
        {"", true, true, "sway", "wayland"},
        {"", true, false, "KDE", "wayland"},
        {"", true, true, "ubuntu:GNOME", "xcb"},
        {"", true, false, "GNOME", "wayland"},
        {"offscreen", true, true, "GNOME", "offscreen"},
        {"", false, false, "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseQtPlatform(c.forced, c.wayland, c.x11, QLatin1String(c.desktop)), c.expected)
            << c.desktop << " wayland=" << c.wayland << " x11=" << c.x11;
}

// Compositors that report press and release get two lines, one that starts dictation and one that
// stops it. The exact text matters because users copy it into their configuration.
TEST(BackendChoiceTest, BindingLinesForEachCompositor)
{
    const QString program = QStringLiteral("/opt/d/dictradesk");
    // Uses EXPECT and returns an empty list on refusal, because gtest's ASSERT macros return
    // without a value and cannot be used in a lambda that returns one.
    const auto lines = [&](const KeyChord& chord, const QString& compositor) {
        const Expected<QStringList, QString> made = hotkey::compositorBindingLines(chord, compositor, program);
        EXPECT_TRUE(made) << chord.displayName().toStdString() << " refused";
        return made ? made.value() : QStringList();
    };
    // --no-repeat keeps a held key from running the start command again and again, and --release
    // binds the same combination to stop.
    EXPECT_EQ(lines(HotkeyType::controlSpace, QStringLiteral("sway")),
              QStringList({"bindsym --no-repeat Ctrl+space exec /opt/d/dictradesk start",
                           "bindsym --release Ctrl+space exec /opt/d/dictradesk stop"}));
    // Hyprland wants the modifiers and the key in separate fields, so Super + Shift + Space
    // becomes "SUPER SHIFT, space", and bindr is its form for the release.
    EXPECT_EQ(lines(HotkeyType::commandShiftSpace, QStringLiteral("Hyprland")),
              QStringList({"bind = SUPER SHIFT, space, exec, /opt/d/dictradesk start",
                           "bindr = SUPER SHIFT, space, exec, /opt/d/dictradesk stop"}));
    // A compositor cannot bind Fn: Control + Space stands in.
    EXPECT_EQ(lines(HotkeyType::fnKey, QStringLiteral("sway")).first(),
              "bindsym --no-repeat Ctrl+space exec /opt/d/dictradesk start");
    // In sway's configuration Alt goes by its X modifier name, Mod1.
    EXPECT_EQ(lines(HotkeyType::optionSpace, QStringLiteral("sway")).last(),
              "bindsym --release Mod1+space exec /opt/d/dictradesk stop");
    // With no known compositor there is no syntax to write, so the result is three entries, the
    // last beginning with a toggle command that needs only a key press.
    const QStringList other = lines(HotkeyType::controlSpace, QString());
    // Has to stop the test on a wrong size, since the next line reads the third entry.
    ASSERT_EQ(other.size(), 3);
    EXPECT_TRUE(other[2].startsWith("/opt/d/dictradesk toggle"));
}

// Runs unchanged on both platforms. The expectations compare with the x11 flag, so on the
// offscreen platform the same lines check that the backends admit to doing nothing.
TEST(PlatformFactoryTest, ChoosesBackendsForThePlatform)
{
    const QString expected = qEnvironmentVariable("DICTRA_EXPECT_PLATFORM");
    // A missing variable fails the test instead of skipping it. Otherwise a wrong registration
    // would go unnoticed.
    ASSERT_FALSE(expected.isEmpty()) << "the test is registered with the platform it must run on";
    ASSERT_EQ(QGuiApplication::platformName(), expected);
    const bool x11 = expected == QLatin1String("xcb");

    bool microphone = true;
    // The callback reads the local variable by reference. Setting it to false further down must
    // change the next answer, which shows that the permission is asked for anew and not remembered
    // from creation.
    PlatformServices services = createPlatformServices({[&] { return microphone; }, QString()}, {});
    // Even on the offscreen platform the services are objects and not null, so callers can use
    // them without checking. The lines below dereference them, hence the ASSERT.
    ASSERT_TRUE(services.keyEvents && services.injector && services.clipboard && services.secrets &&
                services.permissions && services.notifier);
    EXPECT_EQ(services.wayland, nullptr) << "the test session has no Wayland compositor";
    EXPECT_TRUE(services.permissions->microphoneAuthorized());
    microphone = false;
    EXPECT_FALSE(services.permissions->microphoneAuthorized());

    EXPECT_EQ(services.keyEvents->canObserve(), x11);
    EXPECT_EQ(services.injector->canPost(), x11);
    EXPECT_EQ(services.permissions->keyboardAccessGranted(), x11);
    // False on both platforms: X11 observes keys itself, and offscreen has no key backend that a
    // binding could serve.
    EXPECT_FALSE(services.permissions->hotkeyNeedsBinding());
    EXPECT_TRUE(services.permissions->missingFeatures().isEmpty());

    test::clearPreferences();
    // Refers to the key source owned by services. Being declared later, it is destroyed first.
    HotkeyManager manager(*services.keyEvents);
    EXPECT_EQ(manager.start(), x11);
    EXPECT_EQ(manager.isRunning(), x11);
    if (!x11) {
        // Asks the source directly, without the manager, to show that it refuses to start on its
        // own account.
        EXPECT_FALSE(services.keyEvents->start([](const KeyEvent&) {}));
        EXPECT_FALSE(services.injector->beginPaste().posted);
        // The backends' own lines share the log: the manager's last line says why it did not start.
        const QStringList managerLines = test::debugLogLines().filter(QStringLiteral("] [HotkeyManager] "));
        // last() must not be called on an empty list, so a missing log line stops the test here.
        ASSERT_FALSE(managerLines.isEmpty());
        EXPECT_TRUE(managerLines.last().endsWith(QStringLiteral("[HotkeyManager] ERROR: No accessibility permission")));
    }
}

TEST(PlatformFactoryTest, TheBusProbeAnswersOnceThroughTheEventLoop)
{
    SessionBusProbe probe;
    int answers = 0;
    QObject::connect(&probe, &SessionBusProbe::finished, [&](const QStringList&) { ++answers; });
    probe.start();
    // Checked before events are processed, so an answer given during the call itself would show up
    // as 1.
    EXPECT_EQ(answers, 0) << "never from inside start()";
    // Three times the probe's own time limit, so a probe that gives up on a silent bus still has
    // time to answer, and a broken one cannot hang the test.
    const QDeadlineTimer deadline(SessionBusProbe::kTimeoutMs * 3);
    while (answers == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The loop ends at the first answer. This further pass gives a second one, if it is waiting,
    // the chance to be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 1) << "both of the bus daemon's lists, one answer";
}

} // namespace
} // namespace dictra
