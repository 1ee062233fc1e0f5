// SPDX-License-Identifier: MIT
// DictraDesk's backends, chosen and wired as the app does, on a headless KWin 5.27
// (scripts/test-env-kwin.sh): the GlobalShortcuts portal there binds nothing, so the hotkey comes
// from kglobalaccel; Ctrl+Space typed through KWin's fake input goes down and up as the hotkey
// without reaching the focused field; the text is pasted through fake input into a native Qt field
// of another process (the shortcuts' own cases are in KdeShortcutsTest.cpp). KWin checks
// permissions as on Plasma: fake input only for a program a desktop entry names.
#include "KdeSession.h"

#include "core/hotkey/HotkeyManager.h"
#include "fakes/StoredPreferences.h"
#include "fakes/TestSupport.h"
#include "platform/PlatformFactory.h"
#include "platform/SessionBusProbe.h"
#include "platform/focus/kde/PlasmaWindowFocus.h"
#include "platform/injection/kde/FakeInputInjector.h"
#include "platform/keyevents/shortcut/ShortcutKeyEventSource.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <iostream>
#include <linux/input-event-codes.h>
#include <optional>
#include <vector>

namespace dictra {
namespace {

const QString kText = QString::fromUtf8("Grüße aus KWin — ✓");

using namespace kdetest;

// paste_target, native on Wayland: one focused field, driven through its standard input.
class Field {
public:
    // The start is not awaited: a program that cannot run shows up later as an empty readLine().
    // The child's first line has to be read before text() is called, or it would be taken for the
    // reply.
    Field()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(qEnvironmentVariable("DICTRA_WAYLAND_BIN") + QStringLiteral("/paste_target"),
                        {QStringLiteral("DictraKdeField")});
    }
    // End of input asks the child to quit. If it stays for 5 seconds it is killed, and the last
    // wait lets it end before QProcess is destroyed.
    ~Field()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished();
    }
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    QByteArray readLine()
    {
        // A child that has ended stops the wait early. canReadLine() is asked again afterwards
        // because its last output may still be buffered.
        waitUntil([this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, 10000);
        return m_process.canReadLine() ? m_process.readLine().trimmed() : QByteArray();
    }
    QString text()
    {
        m_process.write("text\n");
        const QByteArray reply = readLine();
        // Base64 keeps line breaks and non-ASCII text within one reply line. A bare "TEXT" decodes
        // to an empty string, while a missing reply gives "<no reply>", so a dead child cannot
        // pass for an empty field.
        return reply.startsWith("TEXT") ? QString::fromUtf8(QByteArray::fromBase64(reply.mid(4).trimmed()))
                                        : QStringLiteral("<no reply>");
    }

private:
    QProcess m_process;
};

TEST_F(KdeSessionTest, HotkeyThroughKGlobalAccelAndPasteThroughFakeInput)
{
    PlatformServices services = createPlatformServices({[] { return true; }, QString()}, servicesOnTheBus());
    EXPECT_EQ(
        services.choice.describe(),
        QStringLiteral("keys=portal>kglobalaccel>binding paste=fake-input clipboard=data-control pill=layer-shell"));
    // State and binder are read from the concrete type, and the cast also checks that this kind of
    // source was chosen. The services keep ownership.
    auto* shortcuts = dynamic_cast<ShortcutKeyEventSource*>(services.keyEvents.get());
    ASSERT_NE(shortcuts, nullptr);

    HotkeyManager manager(*services.keyEvents);
    int downs = 0;
    int ups = 0;
    QObject::connect(&manager, &HotkeyManager::hotkeyDown, [&] { ++downs; });
    QObject::connect(&manager, &HotkeyManager::hotkeyUp, [&] { ++ups; });
    ASSERT_TRUE(manager.start());
    // Waiting for the end of binding, not for success, lets a refusal fail at once with its
    // problem text instead of running into the timeout.
    ASSERT_TRUE(waitUntil([&] { return shortcuts->state() != ShortcutKeyEventSource::State::binding; }, 20000));
    // Plasma 5.27's portal answers and binds nothing: kglobalaccel took over.
    ASSERT_EQ(shortcuts->state(), ShortcutKeyEventSource::State::bound) << shortcuts->problem().toStdString();
    EXPECT_EQ(shortcuts->boundBy(), QStringLiteral("kglobalaccel"));
    EXPECT_FALSE(services.permissions->hotkeyNeedsBinding());
    EXPECT_TRUE(services.permissions->missingFeatures().isEmpty())
        << services.permissions->missingFeatures().join(QLatin1Char('\n')).toStdString();

    Field field;
    ASSERT_EQ(field.readLine(), "READY");
    ASSERT_TRUE(services.injector->canPost());

    // A keyboard of its own: KWin's fake input, as a user's key presses.
    wayland::WaylandConnection keyboardConnection;
    FakeInputInjector keyboard(keyboardConnection);
    ASSERT_TRUE(keyboard.canPost());
    ASSERT_TRUE(keyboard.postKey(KEY_LEFTCTRL, true));
    ASSERT_TRUE(keyboard.postKey(KEY_SPACE, true));
    ASSERT_TRUE(waitUntil([&] { return downs == 1; })) << "no press";
    // Both keys are still down here, so a source that reports press and release together fails.
    EXPECT_EQ(ups, 0);
    ASSERT_TRUE(keyboard.postKey(KEY_SPACE, false));
    ASSERT_TRUE(keyboard.postKey(KEY_LEFTCTRL, false));
    ASSERT_TRUE(waitUntil([&] { return ups == 1; })) << "no release";
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(field.text(), QString()) << "the hotkey reached the focused field";

    ASSERT_TRUE(services.clipboard->setText(kText));
    ASSERT_TRUE(services.injector->beginPaste().posted);
    QString text;
    // Pasting finishes in the other process, so the field is asked repeatedly. The assignment
    // keeps the last answer for the failure message.
    EXPECT_TRUE(waitUntil([&] { return (text = field.text()) == kText; })) << text.toStdString();
    manager.stop();
}

// DictraDesk's Qt program started in the session, with a debug log of its own.
class Gui {
public:
    explicit Gui(const QString& program)
        : m_log(qEnvironmentVariable("DICTRA_ENV_ROOT") + QStringLiteral("/log/gui-%1.log").arg(++s_count))
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        environment.insert(QStringLiteral("DICTRADESK_DEBUG_LOG"), m_log);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(program, {});
    }
    ~Gui()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished();
    }
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;

    QString log() const
    {
        QFile file(m_log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // The log once the program has chosen its backends and set them up.
    QString logOnceStarted()
    {
        waitUntil([this] { return log().contains(QStringLiteral("=== DictraDesk Started ===")); }, 30000);
        return log();
    }

private:
    static inline int s_count = 0;
    QString m_log;
    QProcess m_process;
};

// KWin's permission check is on: the Qt program gets fake input through the hidden entry that the
// package installs (data/, put in the session's data folder by scripts/test-env-kwin.sh), which
// names it by its absolute path. The same program at a path no entry names gets none.
TEST_F(KdeSessionTest, TheQtProgramGetsFakeInputThroughItsDesktopEntry)
{
    const QString program = qEnvironmentVariable("DICTRA_WAYLAND_BIN") + QStringLiteral("/dictradesk-gui");
    ASSERT_TRUE(QFile::exists(program));
    {
        const QString elsewhere = qEnvironmentVariable("DICTRA_ENV_ROOT") + QStringLiteral("/tmp/unlisted");
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        const QString copy = elsewhere + QStringLiteral("/dictradesk-gui");
        ASSERT_TRUE(QFile::copy(program, copy));
        ASSERT_TRUE(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        Gui unlisted(copy);
        const QString log = unlisted.logOnceStarted();
        ASSERT_TRUE(log.contains(QStringLiteral("Desktop backends: "))) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("paste=fake-input"))) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("KWin fake input ready"))) << log.toStdString();
        // Nor the window list: the style is the default one everywhere.
        EXPECT_TRUE(log.contains(QStringLiteral("Focused application named by: none"))) << log.toStdString();
    }
    Gui gui(program);
    const QString log = gui.logOnceStarted();
    EXPECT_TRUE(log.contains(QStringLiteral("paste=fake-input"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("KWin fake input ready"))) << log.toStdString();
    // The same entry grants the window list that names the focused application.
    EXPECT_TRUE(log.contains(QStringLiteral("Focused application named by: plasma-windows"))) << log.toStdString();
}

// KWin names the active window's app_id to a program its desktop entry grants the window list to.
TEST_F(KdeSessionTest, KWinNamesTheActiveWindowsApplication)
{
    wayland::WaylandConnection connection;
    ASSERT_TRUE(connection.isValid());
    PlasmaWindowFocus focus(connection);
    ASSERT_TRUE(focus.canTell()) << "KWin did not offer org_kde_plasma_window_management to the test program";
    {
        Field field;
        ASSERT_EQ(field.readLine(), "READY");
        // KWin activates a new window: its app_id is named.
        EXPECT_TRUE(waitUntil([&] {
            return focus.focusedApplication() == QStringList{QStringLiteral("paste_target")};
        })) << focus.focusedApplication().join(QLatin1Char(',')).toStdString();
    }
    // Once it is gone it is never named again.
    EXPECT_TRUE(waitUntil([&] { return !focus.focusedApplication().contains(QStringLiteral("paste_target")); }));
}

} // namespace
} // namespace dictra
