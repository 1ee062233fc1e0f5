// SPDX-License-Identifier: MIT
// The application object on the session's X server with its tray host and window manager:
// start-up without a key, the tray icon, the pill's place, windows made once, one instance.
#include "BuildInfo.h"
#include "FakeTranscriptionService.h"
#include "app/AppDelegate.h"
#include "app/SingleInstance.h"
#include "core/APIKeyStore.h"
#include "core/DebugLog.h"
#include "core/settings/Settings.h"
#include "fakes/StoredPreferences.h"
#include "fakes/TestSupport.h"
#include "platform/secrets/keychain/KeychainSecretStore.h"
#include "ui/apikey/AddAPIKeyWindow.h"
#include "ui/pill/PillWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace dictra {
namespace {

// Runs the application object in the test process against the session's tray, screen and key
// store, runs the command line program as child processes, and checks what start-up logs, shows,
// stores and answers. The tests share state that outlives them: the stored key, preferences, debug
// log, environment variables and message handler. A test therefore prepares what it depends on
// before it creates an AppDelegate. Where this thread's event loop has to fire the timers or
// answer a client, waiting goes through QTest::qWaitFor, because a blocking wait would stall the
// very thing waited for.
void forgetKey()
{
    // Through the store: QtKeychain is not thread-safe, and its jobs belong on the store's worker
    // thread (a job of its own on this thread could race the worker).
    KeychainSecretStore store;
    const SecretStore::WriteResult removed =
        store.remove(QString::fromLatin1(build::appId), QString::fromLatin1(APIKeyStore::kAccount));
    // A fatal assertion in a helper returns only from the helper; the calling test records the
    // failure and carries on.
    ASSERT_TRUE(removed.ok) << removed.error.toStdString();
}

AddAPIKeyWindow* visibleKeyWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // The list of top-level widgets includes hidden ones, so a key window that was closed but
        // not destroyed must be filtered out.
        if (auto* window = qobject_cast<AddAPIKeyWindow*>(w); window && window->isVisible())
            return window;
    }
    return nullptr;
}

TEST(AppStartup, WithoutAKeyTheKeyWindowOpensAfterOneSecond)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // The key, the preferences and the log are cleared before the delegate exists, so start-up
    // finds no key and the log holds only lines of this run.
    forgetKey();
    test::clearPreferences();
    test::clearDebugLog();

    AppDelegate delegate(QStringList{}); // an X11 session: no backend depends on the bus's services
    QElapsedTimer clock;
    // Started before start(), so the measured time covers at least the whole delay of the prompt,
    // and a slow start cannot make the prompt look early.
    clock.start();
    delegate.start();

    // The start-up sequence logs its lines in order.
    const QStringList log = test::debugLogLines();
    const QStringList expected = {"=== DictraDesk Starting ===",    "Setting up hotkeys with type: Control + Space",
                                  "Hotkey manager started: true",   "Checking initial permissions...",
                                  "Accessibility permission: true", "=== DictraDesk Started ==="};
    // One index runs through the log for all expected lines, which is what checks their order. If
    // the first is found at 2, the search for the second goes on from 2, and other lines in
    // between are allowed. A missing line drives the index to the end, so the lines after it are
    // reported too.
    qsizetype at = 0;
    for (const QString& line : expected) {
        // Comparing only the end lets a log line carry a prefix before its message.
        while (at < log.size() && !log[at].endsWith(line))
            ++at;
        EXPECT_LT(at, log.size()) << "missing or out of order: " << line.toStdString();
    }

    // Waits until 700 ms after the clock started: if start() took 200 ms, this waits 500. The
    // lower bound of 0 covers a start that took longer than 700.
    QTest::qWait(std::max<qint64>(0, 700 - clock.elapsed()));
    EXPECT_EQ(visibleKeyWindow(), nullptr) << "the prompt waits a second";
    ASSERT_TRUE(QTest::qWaitFor([] { return visibleKeyWindow() != nullptr; }, 3000));
    // Leaves 50 ms of tolerance below the full second, as Qt's coarse timers may fire up to 5
    // percent early.
    EXPECT_GE(clock.elapsed(), 950);

    // The tray icon exists on the session's tray host.
    EXPECT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 5000));
    ASSERT_NE(delegate.tray(), nullptr);
    EXPECT_TRUE(delegate.tray()->isVisible());
    // The geometry stays empty until the tray host has given the icon a place, so it is polled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !delegate.tray()->geometry().isEmpty(); }, 3000));

    // The pill stands centred, 15 pixels above the bottom of the available area.
    PillWindow* pill = delegate.pillWindow();
    ASSERT_NE(pill, nullptr);
    EXPECT_TRUE(pill->isVisible());
    // The pill is centred on the full screen but stands on the available area, which leaves out
    // panels. With a frame 1920 wide starting at 0, x is 960 - 200 = 760.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(pill->width(), 400);
    EXPECT_EQ(pill->height(), 50);
    EXPECT_EQ(pill->x(), frame.x() + frame.width() / 2 - 200);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. For an area of rows 0
    // to 1049, the pill's lower edge is at 1050 - 15 = 1035 and its y is 985.
    EXPECT_EQ(pill->y() + pill->height(), area.bottom() + 1 - 15);

    // Asking again brings the same window forward; closing windows never quits.
    AddAPIKeyWindow* first = visibleKeyWindow();
    first->close();
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    delegate.showAddAPIKeyPrompt();
    // Compares pointers: the closed window must come back as the same object, not as a new one of
    // the same class.
    EXPECT_EQ(visibleKeyWindow(), first);
}

TEST(AppStartup, ARetiredModelOnOpenAisServiceIsMovedOnceAndTheUserToldOnce)
{
    forgetKey();
    test::clearPreferences();
    test::clearDebugLog();
    installLogMessageHandler(); // the notifier's line reaches the debug log
    prefs::writeText(QString::fromLatin1(prefs::kTranscriptionModel), QStringLiteral("gpt-4o-transcribe"));
    // The environment belongs to the whole process, so the variable is set before the delegates
    // start and removed after the loop.
    qputenv("DICTRADESK_SERVICE_KIND", "openai");
    // Counts the matching lines instead of just looking for one, so a repeated notification shows
    // up as 2.
    const auto notices = [] {
        qsizetype n = 0;
        for (const QString& line : test::debugLogLines())
            n += line.contains(QLatin1String("Notification: DictraDesk now uses gpt-transcribe - OpenAI shuts "
                                             "gpt-4o-transcribe down on 26 February 2027"));
        return n;
    };
    // Both starts use the same preferences and the log is not cleared between them. A count still
    // at 1 after the second start therefore means that this start added no notice. Each delegate
    // is destroyed before the next is created.
    for (int start = 0; start < 2; ++start) {
        AppDelegate delegate(QStringList{});
        delegate.start();
        EXPECT_EQ(Settings().text(Setting::transcriptionModel), QStringLiteral("gpt-transcribe"));
        EXPECT_EQ(notices(), 1) << "after start " << start + 1;
    }
    qunsetenv("DICTRADESK_SERVICE_KIND");
    qInstallMessageHandler(nullptr);
}

// Against the strict stand-in: after the key check the app asks about its model, tells the user
// of a shutdown within 30 days, and the settings window shows the date with the switch.
TEST(AppStartup, TheModelCheckAfterTheKeyCheckDrivesTheNotificationTheNoticeAndTheSwitch)
{
    constexpr auto kKey = "sk-startup-model-check-0a9b8c7d";
    test::clearPreferences();
    test::clearDebugLog();
    installLogMessageHandler();
    e2e::FakeTranscriptionService service(kKey);
    // Counted from today, so the shutdown falls within the 30 days whenever the test runs.
    const QDate shutdown = QDate::currentDate().addDays(10);
    service.setModelShutdown(QStringLiteral("gpt-4o-transcribe"), shutdown.toString(Qt::ISODate));
    {
        // The block ends this store before the delegate starts, so the key is already saved and
        // the two do not work at the same time.
        KeychainSecretStore secrets;
        APIKeyStore keys(secrets);
        ASSERT_TRUE(keys.save(QString::fromLatin1(kKey)));
    }
    // Chosen again after the one move to gpt-transcribe: the user's choice, kept.
    prefs::writeText(QString::fromLatin1(prefs::kTranscriptionModelMigratedFrom), QStringLiteral("gpt-4o-transcribe"));
    prefs::writeText(QString::fromLatin1(prefs::kTranscriptionModel), QStringLiteral("gpt-4o-transcribe"));
    qputenv("DICTRADESK_API_BASE_URL", service.baseUrl());
    qputenv("DICTRADESK_SERVICE_KIND", "openai");
    // The variable is cleared for this test only; its value is kept here and put back at the end.
    const QByteArray checks = qgetenv("DICTRADESK_MODEL_CHECK");
    qunsetenv("DICTRADESK_MODEL_CHECK");

    const QString notice = shutdown.toString(QStringLiteral("d MMMM yyyy"));
    {
        AppDelegate delegate(QStringList{});
        delegate.start();
        // The notice follows only after the key check and the model lookup have been answered, so
        // the log is read afresh on every poll for up to 10 seconds.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (const QString& line : test::debugLogLines()) {
                    if (line.contains(QStringLiteral("Notification: gpt-4o-transcribe stops working on ") + notice))
                        return true;
                }
                return false;
            },
            10000))
            << "the notification within 30 days of the date";
        // Comparing the whole list means that a second lookup, or one for another model, fails as
        // well.
        EXPECT_EQ(service.modelLookups(), QStringList{QStringLiteral("gpt-4o-transcribe")});

        delegate.openSettings();
        QWidget* settings = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // The settings window is recognised by a child it contains. findChild also returns
            // hidden children, so the notice's own visibility is checked separately below.
            if (w->isVisible() && w->findChild<QWidget*>(QStringLiteral("modelShutdownNotice")))
                settings = w;
        }
        ASSERT_NE(settings, nullptr);
        auto* text = settings->findChild<QWidget*>(QStringLiteral("modelShutdownNotice"));
        EXPECT_TRUE(text->isVisible());
        // Reading the text as a property works for any widget class that has one, so the test need
        // not know the notice's type.
        EXPECT_EQ(text->property("text").toString(), QStringLiteral("gpt-4o-transcribe stops working on ") + notice);
        auto* button = settings->findChild<QPushButton*>(QStringLiteral("switchModelButton"));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        // A new Settings object shows that the click on the switch alone changed the choice;
        // nothing presses Save in between.
        EXPECT_EQ(Settings().text(Setting::transcriptionModel), QStringLiteral("gpt-transcribe"));
        EXPECT_FALSE(text->isVisible());
        settings->close();
    }
    qunsetenv("DICTRADESK_API_BASE_URL");
    qunsetenv("DICTRADESK_SERVICE_KIND");
    qputenv("DICTRADESK_MODEL_CHECK", checks);
    qInstallMessageHandler(nullptr);
    // Removes the key saved above, so that it does not stay in the session's key store for later
    // tests.
    forgetKey();
}

TEST(AppStartup, ASecondLaunchAndTheBindingCommandsReachTheFirst)
{
    SingleInstance first;
    QList<SingleInstance::Command> received;
    QObject::connect(&first, &SingleInstance::commandReceived, &first,
                     [&received](SingleInstance::Command command) { received << command; });
    ASSERT_TRUE(first.listen());

    const QList<SingleInstance::Command> sent = {SingleInstance::Command::activate, SingleInstance::Command::start,
                                                 SingleInstance::Command::stop, SingleInstance::Command::toggle,
                                                 SingleInstance::Command::pasteLast};
    for (const SingleInstance::Command command : sent) {
        // The client waits on its socket: it runs beside the event loop that answers it.
        std::future<SingleInstance::Delivery> delivery =
            std::async(std::launch::async, [command] { return SingleInstance::sendCommand(command); });
        // The future is polled with a zero wait while qWaitFor runs the event loop. Calling get()
        // straight away would block the thread that has to answer the client. As each command is
        // delivered before the next is sent, the order of arrival can be compared too.
        ASSERT_TRUE(QTest::qWaitFor(
            [&delivery] { return delivery.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 3000));
        EXPECT_EQ(delivery.get(), SingleInstance::Delivery::delivered);
    }
    // A client may learn of its delivery before the signal has reached the list, so the count is
    // awaited before the contents are compared.
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.size() == sent.size(); }, 3000));
    EXPECT_EQ(received, sent);
}

// `dictradesk start|stop|toggle|paste-last` is answered by the small program on the PATH itself; anything
// else it hands to the Qt program it runs in its place.
TEST(AppStartup, TheDictradeskProgramSendsBindingCommandsAndHandsTheRestOn)
{
    SingleInstance first;
    QList<SingleInstance::Command> received;
    QObject::connect(&first, &SingleInstance::commandReceived, &first,
                     [&received](SingleInstance::Command command) { received << command; });
    ASSERT_TRUE(first.listen());

    const auto run = [](const QStringList& args) {
        // QProcess can be neither copied nor moved; the pointer lets the lambda hand the finished
        // process to the caller, who reads its exit code and output.
        auto process = std::make_unique<QProcess>();
        process->start(QStringLiteral(DICTRA_CLI_PATH), args);
        // The instance that answers runs on this thread's event loop.
        EXPECT_TRUE(QTest::qWaitFor([&] { return process->state() == QProcess::NotRunning; }, 10000))
            << args.join(' ').toStdString();
        return process;
    };
    for (const char* word : {"start", "stop", "toggle", "paste-last"}) {
        const auto client = run({QString::fromLatin1(word)});
        EXPECT_EQ(client->exitCode(), 0) << word << ": " << client->readAllStandardError().toStdString();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.size() == 4; }, 3000));
    EXPECT_EQ(received,
              QList<SingleInstance::Command>({SingleInstance::Command::start, SingleInstance::Command::stop,
                                              SingleInstance::Command::toggle, SingleInstance::Command::pasteLast}));

    const auto version = run({QStringLiteral("--version")});
    EXPECT_EQ(version->exitCode(), 0);
    // An exact comparison: one line with one newline, so anything else printed to standard output
    // fails.
    EXPECT_EQ(version->readAllStandardOutput(), QByteArray("dictradesk ") + build::version + '\n');
}

TEST(AppStartup, OfTenSimultaneousLaunchesExactlyOneStays)
{
    // A runtime directory of their own keeps these launches from finding an instance that runs in
    // the session or in another test.
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    // The XDG base directory specification asks for a runtime directory that only its owner can
    // access.
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    std::vector<std::unique_ptr<QProcess>> launches;
    // Starts all ten without waiting for any of them, so their start-ups overlap and they compete
    // for the single place.
    for (int i = 0; i < 10; ++i) {
        launches.push_back(std::make_unique<QProcess>());
        launches.back()->setProcessEnvironment(environment);
        launches.back()->start(QStringLiteral(DICTRA_CLI_PATH), QStringList());
    }
    // A process that is still starting counts as running, so the number falls from 10 towards 1
    // and cannot pass for 1 before the others have started.
    const auto running = [&launches] {
        return std::count_if(launches.begin(), launches.end(),
                             [](const auto& p) { return p->state() != QProcess::NotRunning; });
    };
    // The nine that lost the race hand their request to the winner and end by themselves.
    EXPECT_TRUE(QTest::qWaitFor([&] { return running() == 1; }, 20000)) << running() << " still running";
    // The second count after a pause catches a winner that exits shortly after the others, which
    // would leave 0.
    QTest::qWait(500);
    EXPECT_EQ(running(), 1);
    for (auto& launch : launches) {
        // Losing the race is a normal end with exit code 0 and a message; the survivor is still
        // running and is passed over.
        if (launch->state() == QProcess::NotRunning) {
            EXPECT_EQ(launch->exitCode(), 0);
            EXPECT_TRUE(launch->readAllStandardOutput().contains("already running"));
        }
    }
    for (auto& launch : launches) {
        // For the launches that have already ended this does nothing; only the winner has to be
        // stopped.
        launch->terminate();
        launch->waitForFinished(5000);
    }
}

TEST(AppStartup, BindingCommandsSayWhenDictraDeskIsNotRunning)
{
    // No instance listens in this fresh directory, so the commands find none even while the
    // application runs in the session.
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    struct Case {
        QStringList args;
        int exitCode;
        const char* message;
    };
    // Exit code 1 means that a valid command found no instance, 2 that the command line itself was
    // wrong. The word activate is refused although SingleInstance has a command of that name: it
    // is not offered on the command line.
    const Case cases[] = {
        {{QStringLiteral("start")}, 1, "DictraDesk is not running"},
        {{QStringLiteral("stop")}, 1, "DictraDesk is not running"},
        {{QStringLiteral("toggle")}, 1, "DictraDesk is not running"},
        {{QStringLiteral("start"), QStringLiteral("now")}, 2, "start takes no arguments"},
        {{QStringLiteral("activate")}, 2, "unknown command 'activate'"},
    };
    for (const Case& c : cases) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(DICTRA_CLI_PATH), c.args);
        // A blocking wait works here, unlike in the tests above, because nothing on this thread
        // has to answer the process.
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_TRUE(process.readAllStandardError().contains(c.message)) << c.args.join(' ').toStdString();
    }
}

} // namespace
} // namespace dictra
