// SPDX-License-Identifier: MIT
// HotkeyManager over the XInput2 key source, against the X server of the test session, with
// another client's window holding the keyboard focus; and the desktop permissions there.
#include "SpareSpaceKey.h"
#include "X11Tap.h"
#include "core/hotkey/HotkeyManager.h"
#include "fakes/TestSupport.h"
#include "platform/keyevents/x11/X11Display.h"
#include "platform/keyevents/x11/X11KeyEventSource.h"
#include "platform/permissions/x11/DesktopPermissions.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// clang-format off
// Xlib after gtest: its macros (None, Bool, Status) would break gtest's own headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>
// clang-format on

namespace dictra {
namespace {

using Lines = std::vector<std::string>;

// Compares the name of Qt's platform plugin: "xcb" is the one for X11, so a run on Wayland or
// offscreen gives false and the callers' assertions end the test there.
bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Blocks until xdotool has exited, so consecutive calls reach the server in the order written. A
// failed ASSERT returns from this helper only: the failure is recorded, but the calling test goes
// on.
void xdotool(const QStringList& arguments)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0) << arguments.join(' ').toStdString();
}

// Reduces each debug log line to the text behind the HotkeyManager tag and drops lines of other
// components, so the tests can compare whole message lists without timestamps.
Lines hotkeyLogMessages()
{
    Lines out;
    for (const QString& line : test::debugLogLines()) {
        // The marker is 18 characters long: "] " is 2, "[HotkeyManager]" is 15, and one space
        // follows. The mid() below skips exactly that many, so marker and number must change
        // together.
        const qsizetype at = line.indexOf(QStringLiteral("] [HotkeyManager] "));
        if (at >= 0)
            out.push_back(line.mid(at + 18).toStdString());
    }
    return out;
}

// A window of another process that has the keyboard focus and echoes the keys it receives.
class FocusedWindow {
public:
    // The handler is connected before the process starts, so no output is missed. canReadLine()
    // leaves a half-received line in the buffer until its newline arrives; trimmed() then removes
    // that newline.
    FocusedWindow()
    {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] {
            while (m_process.canReadLine())
                m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
        });
        m_process.start(QStringLiteral(DICTRA_KEY_TARGET), {});
    }
    // Ends the process while m_lines still exists: waiting can deliver more output to the handler,
    // which appends to it.
    ~FocusedWindow()
    {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
    // filter() matches substrings, so any line containing "ready " will do, whatever follows the
    // space.
    bool waitReady()
    {
        return waitFor([this] { return !m_lines.filter(QStringLiteral("ready ")).isEmpty(); });
    }
    // Looks through all lines since the window started, not only new ones. A key released earlier
    // in the same test satisfies this at once; to wait for a further release, compare counts
    // instead.
    bool waitForLine(const QString& line)
    {
        return waitFor([&] { return m_lines.contains(line); });
    }
    const QStringList& lines() const { return m_lines; }

private:
    // qWaitFor() runs the event loop between checks, and that is what lets the readyRead handler
    // fill m_lines. A plain sleep would never see a new line.
    static bool waitFor(const std::function<bool()>& predicate) { return QTest::qWaitFor(predicate, 5000); }

    QProcess m_process;
    QStringList m_lines;
};

class X11HotkeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(onX11()) << "needs the X11 session of scripts/test-env.sh";
        test::clearPreferences();
        // xdotool's keys go to whichever window has the focus, so no test may type before this one
        // has reported in.
        ASSERT_TRUE(m_window.waitReady()) << "the focus window did not come up";
        // Built after the preferences are cleared, so a hotkey stored by an earlier test is not
        // picked up.
        m_manager = std::make_unique<HotkeyManager>(m_source);
        QObject::connect(m_manager.get(), &HotkeyManager::hotkeyDown, [this] { reports.push_back("down"); });
        QObject::connect(m_manager.get(), &HotkeyManager::hotkeyUp, [this] { reports.push_back("up"); });
        test::clearDebugLog();
    }

    // Waits until the focused window has seen the release of keysym, then until the monitor has read
    // every key sent so far, so that a report made in error has arrived too.
    void settle(const char* keysym)
    {
        // Any earlier release of the same key counts here too; in that case the barrier below does
        // the real waiting.
        EXPECT_TRUE(m_window.waitForLine(QStringLiteral("release ") + QLatin1String(keysym)));
        ASSERT_TRUE(m_source.barrier()) << "the monitor did not read the sentinel key";
    }

    FocusedWindow m_window;
    // Declared before the manager that is built on it, and therefore destroyed after it.
    test::TappedSource m_source;
    std::unique_ptr<HotkeyManager> m_manager;
    Lines reports;
};

TEST_F(X11HotkeyTest, HeldControlSpaceIsOnePressAndOneReleaseAndReachesTheFocusedWindow)
{
    m_manager->setHotkey(HotkeyType::controlSpace);
    ASSERT_TRUE(m_manager->start());
    // Drops what start() logged, so that the exact comparison below covers the key messages only.
    test::clearDebugLog();

    xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+space")});
    // Held until the server auto-repeats the space into the focused window.
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return m_window.lines().count(QStringLiteral("press space")) > 1 && !reports.empty(); }, 5000));
    // The window has seen at least two presses by now, so a single "down" shows that auto-repeat
    // does not count as new presses.
    EXPECT_EQ(reports, Lines{"down"});
    xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+space")});
    settle("space");

    EXPECT_EQ(reports, (Lines{"down", "up"}));
    // The UP is put down to the modifier: Control's release ends the press, and the release of the
    // space adds no second "up".
    EXPECT_EQ(hotkeyLogMessages(), (Lines{"Modifier+Space DOWN", "Modifier+Space UP (modifier released)"}));
    // Not grabbed: the other window got the keys, the space with its repeats.
    const QStringList& seen = m_window.lines();
    EXPECT_TRUE(seen.contains(QStringLiteral("press Control_L")));
    EXPECT_TRUE(seen.contains(QStringLiteral("release Control_L")));
    EXPECT_GT(seen.count(QStringLiteral("press space")), 1);

    // Stopped, the monitor sees nothing.
    m_manager->stop();
    EXPECT_FALSE(m_source.isRunning());
    // The window already holds a "release space" line from the first part, so only a growing count
    // proves that the new key press arrived.
    const qsizetype releases = m_window.lines().count(QStringLiteral("release space"));
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+space")});
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return m_window.lines().count(QStringLiteral("release space")) > releases; }, 5000));
    // Delivers any report still queued before the final check. barrier() cannot serve here, since
    // a stopped source never reads the sentinel key.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(reports, (Lines{"down", "up"}));
}

TEST_F(X11HotkeyTest, AltSpaceCountsOnlyForItsOwnHotkey)
{
    m_manager->setHotkey(HotkeyType::optionSpace);
    ASSERT_TRUE(m_manager->start());
    test::clearDebugLog();

    // The keys of the other hotkey must stay silent; settle() gives a wrong report time to show up
    // before the list is checked.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+space")});
    settle("space");
    EXPECT_TRUE(reports.empty());

    // The window manager binds Alt+Space to its window menu and grabs the keyboard for it; the
    // raw events are seen all the same.
    xdotool({QStringLiteral("keydown"), QStringLiteral("alt+space")});
    // Waits for the reports and not for the focused window, which may get none of these keys while
    // the keyboard is grabbed.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !reports.empty(); }, 5000));
    // Space goes up before Alt, the reverse of the Control case, so the log must name the space as
    // the reason for the UP.
    xdotool({QStringLiteral("keyup"), QStringLiteral("space")});
    xdotool({QStringLiteral("keyup"), QStringLiteral("alt")});
    EXPECT_TRUE(QTest::qWaitFor([this] { return reports.size() >= 2; }, 5000));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")}); // closes the menu
    ASSERT_TRUE(m_source.barrier());
    EXPECT_EQ(reports, (Lines{"down", "up"}));
    EXPECT_EQ(hotkeyLogMessages(), (Lines{"Modifier+Space DOWN", "Modifier+Space UP (space released)"}));
}

TEST_F(X11HotkeyTest, PlainSpaceAndOtherControlKeysReportNothing)
{
    // No setHotkey() here: with cleared preferences the manager falls back to Control + Space. The
    // three inputs below are the space without a modifier, the modifier without the space, and the
    // space with another modifier.
    ASSERT_TRUE(m_manager->start());
    xdotool({QStringLiteral("key"), QStringLiteral("space")});
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    xdotool({QStringLiteral("key"), QStringLiteral("super+space")});
    // The plain space alone can satisfy the window part; the barrier is what covers all three
    // inputs, as F12 is typed after them.
    settle("space");
    EXPECT_TRUE(m_window.waitForLine(QStringLiteral("release a")));
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(m_manager->isHotkeyPressed());
}

TEST_F(X11HotkeyTest, FollowsKeyboardMappingChanges)
{
    // Started before the spare key is set up, so the mapping changes under a monitor that is
    // already running.
    ASSERT_TRUE(m_manager->start());
    // Keys typed right after the mapping changes are read with the new layout.
    test::SpareSpaceKey key;
    ASSERT_NE(key.code(), 0) << "no spare key code in the layout";
    key.sendControlSpace(true);
    key.sendControlSpace(false);
    EXPECT_TRUE(QTest::qWaitFor([this] { return reports.size() == 2; }, 5000));
    EXPECT_EQ(reports, (Lines{"down", "up"}));
}

// A private X server without XTest: the monitor must refuse to start, as it must on a display
// that cannot be reached.
TEST(X11WithoutXTestTest, MonitorDoesNotStart)
{
    QProcess xvfb;
    // With -displayfd 1 the server picks a free display number itself and writes it to its
    // standard output once it is ready. The wait below therefore also waits for the server to come
    // up.
    xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                        QStringLiteral("0"), QStringLiteral("320x200x24"), QStringLiteral("-nolisten"),
                                        QStringLiteral("tcp"), QStringLiteral("-extension"), QStringLiteral("XTEST")});
    ASSERT_TRUE(xvfb.waitForReadyRead(10000)) << "Xvfb did not start";
    // Turns the number into a display name: "99\n" becomes ":99".
    const QByteArray display = ':' + xvfb.readLine().trimmed();

    X11KeyEventSource source(display);
    EXPECT_FALSE(source.canObserve());
    test::clearDebugLog();
    HotkeyManager manager(source);
    EXPECT_FALSE(manager.start());
    EXPECT_FALSE(manager.isRunning());
    // The whole list is compared, so the refusal must come right after the permission check, with
    // no further message.
    EXPECT_EQ(hotkeyLogMessages(), (Lines{"start() called, current hotkey: Control + Space",
                                          "Accessibility permission: false", "ERROR: No accessibility permission"}));
    EXPECT_FALSE(x11::probeCapabilities(display.constData()).canObserveAndPost());

    xvfb.terminate();
    xvfb.waitForFinished(5000);

    // Constructing a source on an unreachable display does not fail by itself; the refusal shows
    // in canObserve() and in start() returning false.
    X11KeyEventSource unreachable(QByteArrayLiteral(":4711"));
    EXPECT_FALSE(unreachable.canObserve());
    EXPECT_FALSE(unreachable.start([](const KeyEvent&) {}));
    EXPECT_FALSE(unreachable.isRunning());
}

// --- permissions --------------------------------------------------------------------------

class ScopedPath {
public:
    // Replaces PATH instead of extending it, so programs looked up by name are found in the given
    // directory only. The old value is saved in the initialiser, before the body overwrites it.
    explicit ScopedPath(const QString& path) : m_saved(qgetenv("PATH")) { qputenv("PATH", path.toUtf8()); }
    ~ScopedPath() { qputenv("PATH", m_saved); }

private:
    QByteArray m_saved;
};

void writeRecorder(const QString& path, const QString& log)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("#!/bin/sh\nprintf '%s|%s\\n' \"${0##*/}\" \"$*\" >> '%1'\n").arg(log).toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The programs write from their own processes, so the log is read again on each poll, and a file
// not there yet counts as no calls. The log is never emptied, so count is the total since its
// creation. After 5 s the calls found so far are returned, for the caller's check to report.
QStringList recordedCalls(const QString& log, qsizetype count)
{
    QStringList calls;
    (void)QTest::qWaitFor(
        [&] {
            QFile file(log);
            if (file.open(QIODevice::ReadOnly))
                calls = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            return calls.size() >= count;
        },
        5000);
    return calls;
}

TEST(DesktopPermissionsTest, ReportsTheSessionAndOpensSettingsWithoutAShell)
{
    ASSERT_TRUE(onX11()) << "needs the X11 session of scripts/test-env.sh";
    test::clearPreferences();
    bool microphone = false;
    // The microphone answer comes from the callback at each query, so flipping the captured
    // variable below changes the next result.
    DesktopPermissions permissions({[&] { return microphone; }, QStringLiteral("https://dictradesk.org/help")});
    EXPECT_TRUE(permissions.keyboardAccessGranted());
    EXPECT_FALSE(permissions.microphoneAuthorized());
    microphone = true;
    EXPECT_TRUE(permissions.microphoneAuthorized());
    permissions.requestKeyboardAccess();
    // The same session, but with key access declared unavailable: that setting alone must turn the
    // answer to false.
    EXPECT_FALSE(DesktopPermissions({[] { return true; }, QString()}, DesktopPermissions::KeyAccess::unavailable)
                     .keyboardAccessGranted());

    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString log = bin.filePath(QStringLiteral("calls.log"));
    const ScopedPath path(bin.path());
    writeRecorder(bin.filePath(QStringLiteral("pavucontrol")), log);
    writeRecorder(bin.filePath(QStringLiteral("xdg-open")), log);

    permissions.openMicrophoneSettings();
    EXPECT_EQ(recordedCalls(log, 1), QStringList{QStringLiteral("pavucontrol|--tab=4")});

    // Without a sound-settings program: the help page, as without one for accessibility.
    QFile::remove(bin.filePath(QStringLiteral("pavucontrol")));
    permissions.openMicrophoneSettings();
    permissions.openKeyboardAccessSettings();
    // Three calls in total: the one from pavucontrol and two from xdg-open. The last two run as
    // separate processes and may log in either order, hence contains().
    const QStringList calls = recordedCalls(log, 3);
    EXPECT_TRUE(calls.contains(QStringLiteral("xdg-open|https://dictradesk.org/help#microphone")));
    EXPECT_TRUE(calls.contains(QStringLiteral("xdg-open|https://dictradesk.org/help#accessibility")));
}

TEST(DesktopPermissionsTest, PrefersTheRunningDesktopsSoundSettings)
{
    // Only the front of the candidate list matters here: it is the program preferred for that
    // desktop.
    const auto first = [](const char* desktop) {
        return DesktopPermissions::soundSettingsCandidates(QString::fromLatin1(desktop)).front().program.toStdString();
    };
    EXPECT_EQ(first("KDE"), "systemsettings");
    // The desktop name can be a colon-separated list; GNOME must be recognised behind another
    // entry.
    EXPECT_EQ(first("ubuntu:GNOME"), "gnome-control-center");
    EXPECT_EQ(first(""), "pavucontrol");
    EXPECT_EQ(first("XFCE"), "pavucontrol");
}

} // namespace
} // namespace dictra
