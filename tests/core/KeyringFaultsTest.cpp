// SPDX-License-Identifier: MIT
// The API key's keyring when it is locked, missing or silent, against a fake Secret Service on
// a private bus of this process's own. The whole binary uses that bus: the session bus of a
// process is chosen once.
#include "core/APIKeyStore.h"
#include "core/RecordingError.h"
#include "fakes/TestSupport.h"
#include "platform/secrets/keychain/KeychainSecretStore.h"
#include "platform/secrets/keychain/SecretServiceUnlock.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>

namespace dictra {
namespace {

// Runs the real keychain store, APIKeyStore and SecretServiceUnlock against a scripted Secret
// Service, so that a lock, a missing service and silence can be produced on demand. A global test
// environment starts a dbus-daemon, points the process's session bus at it and puts the fake on a
// second connection, served by its own thread. Each test first claims or drops the service name,
// and sets the fake's mode where the service is present, before it builds a store. Mode and call
// counters are shared between the test's thread and the fake's, and the counters run on from test
// to test.
const QString kService = QStringLiteral("dictradesk-keyring-faults-test");
const QString kSecretsName = QStringLiteral("org.freedesktop.secrets");
// Lies below the path the fake is registered on, so a Prompt call sent to it comes back to the
// same fake.
const QString kPromptPath = QStringLiteral("/org/freedesktop/secrets/prompt/unlock1");
const QString kLockedItem = QStringLiteral("/org/freedesktop/secrets/collection/login/1");

// Answers what a Secret Service with a locked default collection answers, or nothing at all.
// Runs on its own thread, so that it answers while the test's thread waits.
class FakeSecretService final : public QDBusVirtualObject {
public:
    enum class Mode { locked, silent };

    // Atomic because the test's thread sets it while the fake's thread reads it for each message.
    std::atomic<Mode> mode{Mode::locked};
    std::atomic<int> calls{0};
    std::atomic<int> unlockCalls{0};
    std::atomic<int> promptCalls{0};

    QString introspect(const QString&) const override { return {}; }

    // Runs for calls to the registered path and everything below it. Returning true tells Qt the
    // message is handled; with false Qt would answer with an error of its own, and silence would
    // turn into a quick failure.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Counted before the mode is looked at, so a call that gets no answer still shows that the
        // client reached the service.
        ++calls;
        if (mode.load() == Mode::silent) {
            message.setDelayedReply(true); // and never answer
            return true;
        }
        QDBusConnection bus = connection;
        bus.send(answer(message, bus));
        return true;
    }

private:
    // Builds the one message that handleMessage sends. For Prompt that is the closing signal, as
    // the method reply has already gone out on the bus passed in.
    QDBusMessage answer(const QDBusMessage& message, QDBusConnection& bus)
    {
        const QString member = message.member();
        if (message.interface() == QStringLiteral("org.freedesktop.DBus.Properties")) {
            if (member == QStringLiteral("GetAll"))
                return message.createReply(QVariant::fromValue(QVariantMap()));
            // Get carries the interface name first and the property name second. A missing
            // argument gives an empty name, which ends in the InvalidArgs error below.
            const QString property = message.arguments().value(1).toString();
            if (property == QStringLiteral("Locked"))
                return message.createReply(QVariant::fromValue(QDBusVariant(true)));
            return message.createErrorReply(QDBusError::InvalidArgs, property);
        }
        // Refuses an encrypted session, so a client that asks for one first has to come back with
        // "plain".
        if (member == QStringLiteral("OpenSession") &&
            message.arguments().value(0).toString() != QStringLiteral("plain"))
            return message.createErrorReply(QDBusError::NotSupported, QStringLiteral("plain only"));
        if (member == QStringLiteral("OpenSession"))
            return message.createReply(
                {QVariant::fromValue(QDBusVariant(QString())),
                 QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/session/s1")))});
        // The reply holds two lists, unlocked items and then locked ones. The match is put in the
        // second, so the client learns that an item exists but cannot be read yet.
        if (member == QStringLiteral("SearchItems"))
            return message.createReply({QVariant::fromValue(QList<QDBusObjectPath>()),
                                        QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(kLockedItem)})});
        if (member == QStringLiteral("ReadAlias"))
            return message.createReply(
                QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login"))));
        // An empty list of unlocked objects together with a real prompt path means that nothing is
        // open yet and the client must call Prompt on that path. The path "/" would mean that no
        // prompt is needed.
        if (member == QStringLiteral("Unlock")) {
            ++unlockCalls;
            return message.createReply(
                {QVariant::fromValue(QList<QDBusObjectPath>()), QVariant::fromValue(QDBusObjectPath(kPromptPath))});
        }
        if (member == QStringLiteral("Prompt")) {
            ++promptCalls;
            // Nobody is there to type the password: the prompt is dismissed.
            QDBusMessage completed = QDBusMessage::createSignal(
                message.path(), QStringLiteral("org.freedesktop.Secret.Prompt"), QStringLiteral("Completed"));
            // The first argument is the dismissed flag and the second the result, here an empty
            // list of objects. The true is what the unlock test later sees as Outcome::dismissed.
            completed << true << QVariant::fromValue(QDBusVariant(QVariant::fromValue(QList<QDBusObjectPath>())));
            const QDBusMessage reply = message.createReply();
            // The reply goes out before the signal is returned for sending, so the caller sees its
            // Prompt call succeed before the prompt completes.
            bus.send(reply);
            return completed;
        }
        // Any other member ends here, so an attempt to create an item or fetch a secret fails with
        // the lock error.
        return message.createErrorReply(QStringLiteral("org.freedesktop.Secret.Error.IsLocked"),
                                        QStringLiteral("The collection is locked"));
    }
};

// A dbus-daemon of our own, made the session bus of this process before anything uses one.
class PrivateSessionBus final : public ::testing::Environment {
public:
    void SetUp() override
    {
        m_busProcess = std::make_unique<QProcess>();
        m_fakeThread = std::make_unique<QThread>();
        fake = std::make_unique<FakeSecretService>();
        ASSERT_TRUE(m_dir.isValid());
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // No service folders: nothing can be activated, so only our fake can be the service.
        file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                  "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                                  "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                       .arg(m_dir.path())
                       .toUtf8());
        // Closed before the daemon starts, so that the whole configuration is on disk when it is
        // read.
        file.close();
        m_busProcess->start(
            QStringLiteral("dbus-daemon"),
            {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        ASSERT_TRUE(m_busProcess->waitForStarted(10000)) << m_busProcess->errorString().toStdString();
        // Waits for a full line, as the address may arrive in pieces. If the daemon exits or stays
        // quiet for 10 seconds the loop ends, the line read is empty and the assertion below
        // fails.
        while (!m_busProcess->canReadLine() && m_busProcess->waitForReadyRead(10000)) {
        }
        address = QString::fromUtf8(m_busProcess->readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
        // Must come before the first sessionBus() call: Qt connects once and keeps that connection
        // for the process.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());

        m_fakeThread->start();
        // Moved before it is registered, so no call can be handled on the test's thread, which may
        // be blocked waiting for the answer.
        fake->moveToThread(m_fakeThread.get());
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("fake-secrets"));
        ASSERT_TRUE(bus.isConnected());
        // SubPath hands the fake every path under this root, which covers the collection, item,
        // session and prompt paths without registering each.
        ASSERT_TRUE(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/secrets"), fake.get(),
                                              QDBusConnection::SubPath));
    }

    void TearDown() override
    {
        // Connecting again under a known name returns the existing connection. The fake is taken
        // off the bus first, then its thread is stopped and waited for, and only then is it
        // deleted, so no call can be running in it. The daemon goes last.
        QDBusConnection::connectToBus(address, QStringLiteral("fake-secrets"))
            .unregisterObject(QStringLiteral("/org/freedesktop/secrets"), QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-secrets"));
        m_fakeThread->quit();
        m_fakeThread->wait();
        fake.reset();
        m_busProcess->kill();
        m_busProcess->waitForFinished();
    }

    // Claims or gives up the well-known name while the fake stays connected and registered.
    // Without an owner, calls to that name fail at the bus and never reach the fake.
    static void own(bool owned)
    {
        QDBusConnectionInterface* bus =
            QDBusConnection::connectToBus(instance->address, QStringLiteral("fake-secrets")).interface();
        if (owned)
            ASSERT_TRUE(bus->registerService(kSecretsName).isValid());
        else
            bus->unregisterService(kSecretsName);
    }

    static inline PrivateSessionBus* instance = nullptr;
    QString address;
    // Made in SetUp, once the application object exists.
    std::unique_ptr<FakeSecretService> fake;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_busProcess;
    std::unique_ptr<QThread> m_fakeThread;
};

// Runs during static initialisation, before main, so it only creates and registers the
// environment. GoogleTest owns it from then on and calls SetUp before the first test.
const auto* const kEnvironment = [] {
    auto* env = new PrivateSessionBus;
    PrivateSessionBus::instance = env;
    return ::testing::AddGlobalTestEnvironment(env);
}();

FakeSecretService& fake()
{
    return *PrivateSessionBus::instance->fake;
}

// Waits (the event loop turning) until presence() is no longer unknown.
APIKeyStore::Presence settledPresence(const APIKeyStore& keys)
{
    // A timeout is not reported here: the caller then gets unknown, and its comparison with the
    // expected state fails.
    [[maybe_unused]] const bool settled =
        QTest::qWaitFor([&] { return keys.presence() != APIKeyStore::Presence::unknown; }, 20000);
    return keys.presence();
}

} // namespace

// A service that never answers: the presence check waits on a worker thread, the GUI thread's
// event loop keeps turning, and presence() answers at once all the while.
TEST(KeyringFaults, SilentServiceNeverHoldsUpTheEventLoop)
{
    test::clearPreferences();
    fake().mode = FakeSecretService::Mode::silent;
    PrivateSessionBus::own(true);
    // Read before the store exists, so that even its first call counts as new.
    const int callsBefore = fake().calls.load();
    constexpr auto kLimit = std::chrono::milliseconds(1500);
    KeychainSecretStore secrets(kLimit);
    // Held by pointer so that the test can destroy it while the service is still silent.
    auto keys = std::make_unique<APIKeyStore>(secrets, kService);

    qint64 longestGapMs = 0;
    qint64 longestPresenceNs = 0;
    int ticks = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // restart() returns the time since the last tick, so a blocked event loop shows up as one
        // long gap, however many ticks follow.
        longestGapMs = std::max(longestGapMs, sinceTick.restart());
        QElapsedTimer asked;
        asked.start();
        EXPECT_EQ(keys->presence(), APIKeyStore::Presence::unknown);
        longestPresenceNs = std::max(longestPresenceNs, asked.nsecsElapsed());
        ++ticks;
    });
    tick.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake().calls.load() > callsBefore; }, 10000))
        << "the check never reached the fake service";
    // Measured over the whole time the check can wait for the service.
    QElapsedTimer window;
    window.start();
    // With a limit of 1500 ms the window is 3000 ms, long enough for an unanswered call to time
    // out while ticks are still measured. The wait itself may take up to 4500 ms.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return window.elapsed() > 2 * kLimit.count(); }, static_cast<int>(3 * kLimit.count())));
    tick.stop();

    // A 10 ms timer could tick about 300 times in 3000 ms, so 50 leaves room for a slow machine. A
    // wait for the full limit on this thread would show as a gap near 1500 ms, far above the 250
    // allowed.
    EXPECT_GT(ticks, 50);
    EXPECT_LT(longestGapMs, 250) << "the event loop stood still";
    EXPECT_LT(longestPresenceNs, 5'000'000);
    EXPECT_EQ(keys->presence(), APIKeyStore::Presence::unknown) << "no answer is not an absent key";
    // The timer has been stopped by now; its callback uses keys and must not run after this.
    keys.reset();
    fake().mode = FakeSecretService::Mode::locked;
}

// A locked collection: the key may be there, so presence says locked (never absent), a save
// names the lock, the pill's text says so, and an unlock request reaches the service and
// follows its prompt to the end.
TEST(KeyringFaults, LockedCollectionIsReportedAndCanBeAskedToUnlock)
{
    test::clearPreferences();
    fake().mode = FakeSecretService::Mode::locked;
    PrivateSessionBus::own(true);
    KeychainSecretStore secrets(std::chrono::seconds(10));
    APIKeyStore keys(secrets, kService);
    EXPECT_EQ(settledPresence(keys), APIKeyStore::Presence::locked);
    EXPECT_TRUE(RecordingError::keyringLocked().errorDescription().contains(QStringLiteral("keyring is locked")));

    // Earlier tests may have raised the counter, so only the increase is checked.
    const int unlocksBefore = fake().unlockCalls.load();
    SecretServiceUnlock unlock;
    // Set up before the request, so the signal cannot be missed.
    QSignalSpy finished(&unlock, &SecretServiceUnlock::finished);
    unlock.request();
    // The request returns with the work still open; the outcome comes later through finished.
    EXPECT_TRUE(unlock.isBusy());
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_GT(fake().unlockCalls.load(), unlocksBefore);
    EXPECT_GE(fake().promptCalls.load(), 1);
    EXPECT_EQ(finished.at(0).at(0).value<SecretServiceUnlock::Outcome>(), SecretServiceUnlock::Outcome::dismissed);
    EXPECT_FALSE(unlock.isBusy());
}

TEST(KeyringFaults, LockedCollectionRefusesASaveAsLocked)
{
    test::clearPreferences();
    fake().mode = FakeSecretService::Mode::locked;
    PrivateSessionBus::own(true);
    KeychainSecretStore secrets(std::chrono::seconds(10));
    APIKeyStore keys(secrets, kService);
    // Saves without waiting for presence to settle, so the lock has to show in the save's own
    // result.
    const APIKeyStore::SaveResult saved = keys.save(QStringLiteral("sk-keyring-faults-0123456789"));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), APIKeyStore::SaveError::locked);
}

// Nothing owns org.freedesktop.secrets and nothing can start it.
TEST(KeyringFaults, NoServiceIsReportedAsUnavailable)
{
    test::clearPreferences();
    PrivateSessionBus::own(false);
    // The limit is far longer than the 20 seconds settledPresence waits, so the expected state can
    // only come from the bus's quick error, not from a timeout.
    KeychainSecretStore secrets(std::chrono::seconds(60));
    APIKeyStore keys(secrets, kService);
    EXPECT_EQ(settledPresence(keys), APIKeyStore::Presence::unavailable);
    const APIKeyStore::SaveResult saved = keys.save(QStringLiteral("sk-keyring-faults-0123456789"));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), APIKeyStore::SaveError::unavailable);
    EXPECT_TRUE(RecordingError::keyringUnavailable().errorDescription().contains(
        QStringLiteral("No keyring service is running")));

    SecretServiceUnlock unlock;
    QSignalSpy finished(&unlock, &SecretServiceUnlock::finished);
    unlock.request();
    ASSERT_TRUE(finished.wait(10000));
    // With no service there is no prompt to follow, so the outcome differs from the dismissed one
    // of a locked collection.
    EXPECT_EQ(finished.at(0).at(0).value<SecretServiceUnlock::Outcome>(), SecretServiceUnlock::Outcome::unavailable);
}

} // namespace dictra
