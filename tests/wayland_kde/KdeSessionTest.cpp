// SPDX-License-Identifier: MIT
// DictraDesk's backends, chosen and wired as the app does, on a headless KWin 5.27
// (scripts/test-env-kwin.sh): the GlobalShortcuts portal there binds nothing, so the hotkey comes
// from kglobalaccel; Ctrl+Space typed through KWin's fake input goes down and up as the hotkey
// without reaching the focused field; the text is pasted through fake input into a native Qt field
// of another process; a key that belongs to another action is reported as taken. KWin checks
// permissions as on Plasma: fake input only for a program a desktop entry names.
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

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace dictra {
namespace {

const QString kText = QString::fromUtf8("Grüße aus KWin — ✓");

bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000)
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

// paste_target, native on Wayland: one focused field, driven through its standard input.
class Field {
public:
    Field()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(qEnvironmentVariable("DICTRA_WAYLAND_BIN") + QStringLiteral("/paste_target"),
                        {QStringLiteral("DictraKdeField")});
    }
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
        waitUntil([this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, 10000);
        return m_process.canReadLine() ? m_process.readLine().trimmed() : QByteArray();
    }
    QString text()
    {
        m_process.write("text\n");
        const QByteArray reply = readLine();
        return reply.startsWith("TEXT") ? QString::fromUtf8(QByteArray::fromBase64(reply.mid(4).trimmed()))
                                        : QStringLiteral("<no reply>");
    }

private:
    QProcess m_process;
};

// The desktop services on the session bus, asked as the application asks at start.
QStringList servicesOnTheBus()
{
    SessionBusProbe probe;
    std::optional<QStringList> found;
    QObject::connect(&probe, &SessionBusProbe::finished, [&](const QStringList& services) { found = services; });
    probe.start();
    waitUntil([&] { return found.has_value(); }, SessionBusProbe::kTimeoutMs * 3);
    return found.value_or(QStringList());
}

QStringList actionId(const QString& component, const QString& action)
{
    return {component, action, component, action};
}

// The action that holds keys in kglobalaccel, if any.
QStringList holderOf(int keys)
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
void takeKeyForAnotherAction(int keys)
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

TEST_F(KdeSessionTest, HotkeyThroughKGlobalAccelAndPasteThroughFakeInput)
{
    PlatformServices services = createPlatformServices({[] { return true; }, QString()}, servicesOnTheBus());
    EXPECT_EQ(
        services.choice.describe(),
        QStringLiteral("keys=portal>kglobalaccel>binding paste=fake-input clipboard=data-control pill=layer-shell"));
    auto* shortcuts = dynamic_cast<ShortcutKeyEventSource*>(services.keyEvents.get());
    ASSERT_NE(shortcuts, nullptr);

    HotkeyManager manager(*services.keyEvents);
    int downs = 0;
    int ups = 0;
    QObject::connect(&manager, &HotkeyManager::hotkeyDown, [&] { ++downs; });
    QObject::connect(&manager, &HotkeyManager::hotkeyUp, [&] { ++ups; });
    ASSERT_TRUE(manager.start());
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
    EXPECT_EQ(ups, 0);
    ASSERT_TRUE(keyboard.postKey(KEY_SPACE, false));
    ASSERT_TRUE(keyboard.postKey(KEY_LEFTCTRL, false));
    ASSERT_TRUE(waitUntil([&] { return ups == 1; })) << "no release";
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(field.text(), QString()) << "the hotkey reached the focused field";

    ASSERT_TRUE(services.clipboard->setText(kText));
    ASSERT_TRUE(services.injector->beginPaste().posted);
    QString text;
    EXPECT_TRUE(waitUntil([&] { return (text = field.text()) == kText; })) << text.toStdString();
    manager.stop();
}

// Chords of the user's own through kglobalaccel: its integer key code is what is bound, and the
// keys typed through KWin's fake input press and release the hotkey. A second chord replaces the
// first at once.
TEST_F(KdeSessionTest, ACustomChordIsBoundThroughKGlobalAccelAndIsPressAndRelease)
{
    qputenv("DICTRADESK_BACKEND_KEYS", "kglobalaccel");
    PlatformServices services = createPlatformServices({[] { return true; }, QString()}, servicesOnTheBus());
    qunsetenv("DICTRADESK_BACKEND_KEYS");
    auto* shortcuts = dynamic_cast<ShortcutKeyEventSource*>(services.keyEvents.get());
    ASSERT_NE(shortcuts, nullptr);
    HotkeyManager manager(*services.keyEvents);
    int downs = 0;
    int ups = 0;
    QObject::connect(&manager, &HotkeyManager::hotkeyDown, [&] { ++downs; });
    QObject::connect(&manager, &HotkeyManager::hotkeyUp, [&] { ++ups; });
    wayland::WaylandConnection keyboardConnection;
    FakeInputInjector keyboard(keyboardConnection);
    ASSERT_TRUE(keyboard.canPost());

    const struct {
        const char* chord;
        std::vector<int> keys; // evdev codes, pressed in order and released in reverse
    } cases[] = {{"Ctrl+Alt+D", {KEY_LEFTCTRL, KEY_LEFTALT, KEY_D}}, {"F9", {KEY_F9}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chord);
        const KeyChord chord = KeyChord::fromPortableText(QString::fromLatin1(c.chord)).value();
        EXPECT_EQ(services.permissions->hotkeyRefusal(chord), QString());
        ASSERT_TRUE(manager.setHotkey(chord));
        shortcuts->setHotkey(chord);
        if (!manager.isRunning()) {
            ASSERT_TRUE(manager.start());
        }
        ASSERT_TRUE(waitUntil([&] { return shortcuts->state() != ShortcutKeyEventSource::State::binding; }, 20000));
        ASSERT_EQ(shortcuts->state(), ShortcutKeyEventSource::State::bound) << shortcuts->problem().toStdString();
        EXPECT_EQ(holderOf(chord.combined()).value(1), QStringLiteral("push-to-talk"));

        downs = ups = 0;
        for (const int key : c.keys)
            ASSERT_TRUE(keyboard.postKey(key, true));
        ASSERT_TRUE(waitUntil([&] { return downs == 1; })) << "no press";
        EXPECT_EQ(ups, 0);
        for (auto key = c.keys.rbegin(); key != c.keys.rend(); ++key)
            ASSERT_TRUE(keyboard.postKey(*key, false));
        ASSERT_TRUE(waitUntil([&] { return ups == 1; })) << "no release";
        EXPECT_EQ(downs, 1);
    }
    manager.stop();
}

// Another action's chord is a kglobalaccel action of its own, pressed by name. One whose key
// another program holds is left out and the dictation stays bound; a key an action gave up is
// free for the dictation at once.
TEST_F(KdeSessionTest, AnotherActionsChordIsBoundThroughKGlobalAccelAndReportedByName)
{
    takeKeyForAnotherAction(static_cast<int>(Qt::ALT) | Qt::Key_Space);
    qputenv("DICTRADESK_BACKEND_KEYS", "kglobalaccel");
    PlatformServices services = createPlatformServices({[] { return true; }, QString()}, servicesOnTheBus());
    qunsetenv("DICTRADESK_BACKEND_KEYS");
    auto* shortcuts = dynamic_cast<ShortcutKeyEventSource*>(services.keyEvents.get());
    ASSERT_NE(shortcuts, nullptr);
    HotkeyManager manager(*services.keyEvents);
    int downs = 0;
    QStringList pressed;
    QObject::connect(&manager, &HotkeyManager::hotkeyDown, [&] { ++downs; });
    QObject::connect(&manager, &HotkeyManager::actionPressed, [&](const QString& action) { pressed << action; });
    wayland::WaylandConnection keyboardConnection;
    FakeInputInjector keyboard(keyboardConnection);
    ASSERT_TRUE(keyboard.canPost());
    const auto tap = [&keyboard](const std::vector<int>& keys) {
        for (const int key : keys)
            ASSERT_TRUE(keyboard.postKey(key, true));
        for (auto key = keys.rbegin(); key != keys.rend(); ++key)
            ASSERT_TRUE(keyboard.postKey(*key, false));
    };
    const auto settled = [&] {
        return waitUntil([&] { return shortcuts->state() != ShortcutKeyEventSource::State::binding; }, 20000);
    };
    const QString pasteLast = QString::fromLatin1(HotkeyActions::kPasteLast);
    const KeyChord f8(Qt::NoModifier, Qt::Key_F8);
    const KeyChord dictation = KeyChord::fromPortableText(QStringLiteral("Ctrl+Alt+D")).value();
    ASSERT_TRUE(manager.setHotkey(dictation));
    shortcuts->setHotkey(dictation);
    ASSERT_TRUE(manager.addAction({pasteLast, QStringLiteral("Paste again"), f8, RecordingMode::toggle}));
    shortcuts->setActions(manager.actions().actions());
    ASSERT_TRUE(manager.start());
    ASSERT_TRUE(settled());
    ASSERT_EQ(shortcuts->state(), ShortcutKeyEventSource::State::bound) << shortcuts->problem().toStdString();
    ASSERT_TRUE(waitUntil([&] { return holderOf(f8.combined()).value(1) == QStringLiteral("paste-last"); }));
    EXPECT_EQ(holderOf(dictation.combined()).value(1), QStringLiteral("push-to-talk"));
    tap({KEY_F8});
    ASSERT_TRUE(waitUntil([&] { return !pressed.isEmpty(); })) << "no press";
    EXPECT_EQ(pressed, QStringList{pasteLast});
    EXPECT_EQ(downs, 0);

    // Alt + Space belongs to another program: the action goes without, the dictation keeps its key.
    ASSERT_TRUE(manager.setChord(pasteLast, KeyChord(Qt::AltModifier, Qt::Key_Space)));
    shortcuts->setActions(manager.actions().actions());
    ASSERT_TRUE(settled());
    ASSERT_EQ(shortcuts->state(), ShortcutKeyEventSource::State::bound) << shortcuts->problem().toStdString();
    EXPECT_NE(holderOf(static_cast<int>(Qt::ALT) | Qt::Key_Space).value(1), QStringLiteral("paste-last"));
    tap({KEY_LEFTCTRL, KEY_LEFTALT, KEY_D});
    ASSERT_TRUE(waitUntil([&] { return downs == 1; })) << "no press of the dictation";

    // Back on F8, then the action is gone and the dictation takes F8.
    ASSERT_TRUE(manager.setChord(pasteLast, f8));
    shortcuts->setActions(manager.actions().actions());
    ASSERT_TRUE(settled());
    ASSERT_TRUE(waitUntil([&] { return holderOf(f8.combined()).value(1) == QStringLiteral("paste-last"); }));
    ASSERT_TRUE(manager.removeAction(pasteLast));
    shortcuts->setActions(manager.actions().actions());
    ASSERT_TRUE(manager.setHotkey(f8));
    shortcuts->setHotkey(f8);
    ASSERT_TRUE(settled());
    ASSERT_EQ(shortcuts->state(), ShortcutKeyEventSource::State::bound) << shortcuts->problem().toStdString();
    EXPECT_EQ(holderOf(f8.combined()).value(1), QStringLiteral("push-to-talk"));
    downs = 0;
    pressed.clear();
    tap({KEY_F8});
    ASSERT_TRUE(waitUntil([&] { return downs == 1; })) << "no press of the dictation";
    EXPECT_FALSE(pressed.contains(pasteLast));
    manager.stop();
}

TEST_F(KdeSessionTest, AKeyHeldByAnotherActionIsReportedAsTaken)
{
    takeKeyForAnotherAction(static_cast<int>(Qt::ALT) | Qt::Key_Space);
    qputenv("DICTRADESK_BACKEND_KEYS", "kglobalaccel");
    PlatformServices services = createPlatformServices({[] { return true; }, QString()}, servicesOnTheBus());
    qunsetenv("DICTRADESK_BACKEND_KEYS");
    auto* shortcuts = dynamic_cast<ShortcutKeyEventSource*>(services.keyEvents.get());
    ASSERT_NE(shortcuts, nullptr);
    ASSERT_EQ(services.shortcuts, shortcuts);
    shortcuts->setHotkey(HotkeyType::optionSpace);
    HotkeyManager manager(*services.keyEvents);
    ASSERT_TRUE(manager.start());
    ASSERT_TRUE(waitUntil([&] { return shortcuts->state() != ShortcutKeyEventSource::State::binding; }, 20000));
    EXPECT_EQ(shortcuts->state(), ShortcutKeyEventSource::State::taken);
    // Settings shows it beside the hotkey picker: the user picks another.
    EXPECT_TRUE(services.permissions->missingFeatures()
                    .join(QLatin1Char('\n'))
                    .contains(QStringLiteral("Alt + Space is already taken")))
        << services.permissions->missingFeatures().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(services.permissions->hotkeyNeedsBinding());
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
