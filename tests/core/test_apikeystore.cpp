// SPDX-License-Identifier: MIT
// APIKeyStore over a fake store (legacy decoding, precedence, save rules) and over the real
// Secret Service of the test session (gnome-keyring), plus a bus without any Secret Service.
#include "BuildInfo.h"
#include "core/APIKeyStore.h"
#include "core/DebugLog.h"
#include "core/settings/LegacyKeyFile.h"
#include "fakes/FakeSecretStore.h"
#include "fakes/StoredPreferences.h"
#include "fakes/TestSupport.h"
#include "platform/secrets/keychain/KeychainSecretStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace dictra {
namespace {

// Every key these tests store; none of them may ever show up in the debug log or on stdout.
const QString kKeyA = QStringLiteral("sk-test-A9f3kQ7x2LmN8pR4vW6y");
const QString kKeyB = QStringLiteral("sk-test-B1c5hJ0t7UeZ3sD8gX2q");
const QString kKeyBlanks = QStringLiteral("  sk-test-C4w8 Yb2nM6 ");
const QString kKeyUnicode = QStringLiteral("sk-test-D\u00e9\u00fc\u4e2d\U0001F511");
const QString kTestService = QStringLiteral("org.dictradesk.test.apikeystore");
constexpr auto kChildEnv = "DICTRA_TEST_PRIVATE_BUS_CHILD";

LegacyKeyFile& legacyFile()
{
    static LegacyKeyFile file;
    return file;
}

const QString& legacyKey()
{
    static const QString k = QString::fromLatin1(prefs::kLegacyApiKey);
    return k;
}

const QString kAllKeys[] = {kKeyA, kKeyB, kKeyBlanks, kKeyUnicode};

QString base64(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}
QString base64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// Checks that no test key, plain or in base64, is in the debug log.
void expectNoKeyInLog()
{
    QFile log(debugLogPath());
    if (!log.open(QIODevice::ReadOnly))
        return;
    const QString text = QString::fromUtf8(log.readAll());
    for (const QString& key : kAllKeys) {
        EXPECT_FALSE(text.contains(key.trimmed())) << "a test key reached the debug log";
        EXPECT_FALSE(text.contains(base64(key))) << "a test key reached the debug log in base64";
    }
}

void resetLog()
{
    expectNoKeyInLog();
    test::clearDebugLog();
}

void setLegacy(const QString& value)
{
    prefs::writeText(legacyKey(), value);
}
std::optional<QString> legacy()
{
    return prefs::readText(legacyKey());
}

class FakeStoreTest : public ::testing::Test {
protected:
    FakeStoreTest()
    {
        test::clearPreferences();
        resetLog();
    }
    ~FakeStoreTest() override { expectNoKeyInLog(); }
    test::FakeSecretStore secrets;
    APIKeyStore keys{secrets, &legacyFile()};
};

struct LegacyCase {
    const char* name;
    QString stored;
    std::optional<QString> expected;
};

TEST_F(FakeStoreTest, LegacyValueIsDecodedStrictly)
{
    const QString keyB64 = base64(kKeyA); // 28 bytes: ends in one '='
    const LegacyCase cases[] = {
        {"plain key", keyB64, kKeyA},
        {"unicode key", base64(kKeyUnicode), kKeyUnicode},
        {"blanks kept", base64(kKeyBlanks), kKeyBlanks},
        {"two padding characters", QStringLiteral("c2stYQ=="), QStringLiteral("sk-a")},
        {"empty value is the empty key", QString(), QString()},
        {"trailing line break", keyB64 + QLatin1Char('\n'), std::nullopt},
        {"trailing CRLF", keyB64 + QStringLiteral("\r\n"), std::nullopt},
        {"line break inside", keyB64.left(8) + QLatin1Char('\n') + keyB64.mid(8), std::nullopt},
        {"leading blank", QLatin1Char(' ') + keyB64, std::nullopt},
        {"tab", keyB64.left(4) + QLatin1Char('\t') + keyB64.mid(4), std::nullopt},
        {"padding missing", QStringLiteral("c2stYQ"), std::nullopt},
        {"padding partly missing", QStringLiteral("c2stYQ="), std::nullopt},
        {"three padding characters", QStringLiteral("c2s==="), std::nullopt},
        {"padding inside", QStringLiteral("c2=tYQ=="), std::nullopt},
        {"data after padding", QStringLiteral("YQ==YQ=="), std::nullopt},
        {"url-safe alphabet", QStringLiteral("-_-_"), std::nullopt},
        {"bits set after the last byte (two padding)", QStringLiteral("c2stYW=="), std::nullopt},
        {"bits set after the last byte (one padding)", QStringLiteral("c2stYWJ="), std::nullopt},
        {"non-ASCII character", QStringLiteral("c2st\u00e9Q=="), std::nullopt},
        {"invalid UTF-8", base64(QByteArray("sk-\xff\xfe")), std::nullopt},
        {"truncated UTF-8 sequence", base64(QByteArray("sk-\xe4\xb8")), std::nullopt},
        {"overlong UTF-8", base64(QByteArray("sk-\xc0\xaf")), std::nullopt},
        {"UTF-16 surrogate in UTF-8", base64(QByteArray("sk-\xed\xa0\x80")), std::nullopt},
    };
    for (const LegacyCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(APIKeyStore::decodeLegacy(c.stored) == c.expected);
        setLegacy(c.stored);
        EXPECT_TRUE(keys.load() == c.expected);
        EXPECT_EQ(keys.hasKey(), c.expected && !c.expected->isEmpty());
    }
}

TEST_F(FakeStoreTest, NothingStoredMeansNoKey)
{
    EXPECT_TRUE(keys.load() == std::nullopt);
    EXPECT_FALSE(keys.hasKey());
}

TEST_F(FakeStoreTest, SecureItemWinsOverLegacyValue)
{
    setLegacy(base64(kKeyB));
    ASSERT_TRUE(secrets.write(QString::fromLatin1(build::appId), legacyKey(), kKeyA.toUtf8()).ok);
    EXPECT_TRUE(keys.load() == kKeyA);
    // An empty secure item is still the item: it hides the legacy key.
    ASSERT_TRUE(secrets.write(QString::fromLatin1(build::appId), legacyKey(), {}).ok);
    EXPECT_TRUE(keys.load() == QString());
    EXPECT_FALSE(keys.hasKey());
}

TEST_F(FakeStoreTest, SaveStoresUtf8UnderTheApplicationIdAndRemovesLegacyValue)
{
    setLegacy(base64(kKeyB));
    ASSERT_TRUE(keys.save(kKeyUnicode));
    EXPECT_TRUE(legacy() == std::nullopt);
    const auto item = secrets.read(QString::fromLatin1(build::appId), QStringLiteral("dictradesk_api_key"));
    ASSERT_EQ(item.status, SecretStore::Status::ok);
    EXPECT_TRUE(item.secret == kKeyUnicode.toUtf8());
    EXPECT_TRUE(keys.load() == kKeyUnicode);
}

TEST_F(FakeStoreTest, BlanksAreAKey)
{
    ASSERT_TRUE(keys.save(QStringLiteral("   ")));
    EXPECT_TRUE(keys.load() == QStringLiteral("   "));
    EXPECT_TRUE(keys.hasKey());
}

TEST_F(FakeStoreTest, RefusedSaveLeavesBothStoresAsTheyWere)
{
    ASSERT_TRUE(keys.save(kKeyA));
    setLegacy(base64(kKeyB));
    secrets.failWrites = true;
    EXPECT_FALSE(keys.save(kKeyUnicode));
    EXPECT_TRUE(legacy() == base64(kKeyB));
    secrets.failWrites = false;
    EXPECT_TRUE(keys.load() == kKeyA);

    const QStringList log = test::debugLogLines();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QStringLiteral("[APIKeyStore] Could not save the API key")));
    EXPECT_TRUE(log[0].contains(QStringLiteral("fake store refuses writes")));
}

TEST_F(FakeStoreTest, TextWithLoneSurrogateIsRefused)
{
    const QString broken = QStringLiteral("sk-test-") + QChar(0xD800);
    EXPECT_FALSE(keys.save(broken));
    EXPECT_EQ(secrets.writeCount, 0);
    EXPECT_TRUE(keys.load() == std::nullopt);
}

TEST_F(FakeStoreTest, UnreadableStoreFallsBackToLegacyAndLogsOnce)
{
    secrets.failReads = true;
    EXPECT_TRUE(keys.load() == std::nullopt);
    setLegacy(base64(kKeyB));
    EXPECT_TRUE(keys.load() == kKeyB);
    EXPECT_TRUE(keys.hasKey());
    const QStringList log = test::debugLogLines();
    ASSERT_EQ(log.size(), 1) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log[0].endsWith(QStringLiteral("] [APIKeyStore] Secure store unavailable: fake store refuses reads")));
}

TEST_F(FakeStoreTest, SecureItemThatIsNotUtf8IsNoKey)
{
    ASSERT_TRUE(secrets.write(QString::fromLatin1(build::appId), legacyKey(), QByteArray("sk-\xff")).ok);
    setLegacy(base64(kKeyB));
    EXPECT_TRUE(keys.load() == std::nullopt);
}

// --- the real Secret Service of the test session -------------------------------------------

class RealKeyringTest : public ::testing::Test {
protected:
    RealKeyringTest() { test::clearPreferences(); }
    ~RealKeyringTest() override { expectNoKeyInLog(); }
    KeychainSecretStore secrets;
    APIKeyStore keys{secrets, &legacyFile(), kTestService};
};

TEST_F(RealKeyringTest, SaveLoadRoundTripKeepsBlanksAndReplaces)
{
    setLegacy(base64(kKeyB));
    ASSERT_TRUE(keys.save(kKeyBlanks));
    EXPECT_TRUE(legacy() == std::nullopt);
    EXPECT_TRUE(keys.load() == kKeyBlanks);

    ASSERT_TRUE(keys.save(kKeyUnicode));
    EXPECT_TRUE(keys.load() == kKeyUnicode);

    // The item holds the key's UTF-8 bytes as they are, readable by any Secret Service client.
    const auto item = secrets.read(kTestService, QStringLiteral("dictradesk_api_key"));
    ASSERT_EQ(item.status, SecretStore::Status::ok);
    EXPECT_TRUE(item.secret == kKeyUnicode.toUtf8());
}

TEST_F(RealKeyringTest, MissingItemIsNotFound)
{
    const auto item = secrets.read(kTestService, QStringLiteral("no-such-account"));
    EXPECT_EQ(item.status, SecretStore::Status::notFound);
}

// The tests' clean-up: a removed item is gone, and removing it again is no failure.
TEST_F(RealKeyringTest, RemovedItemIsNotFound)
{
    const QString account = QStringLiteral("removable");
    ASSERT_TRUE(secrets.write(kTestService, account, "sk-removable").ok);
    for (int round = 0; round < 2; ++round) {
        const auto removed = secrets.remove(kTestService, account);
        EXPECT_TRUE(removed.ok) << round << ": " << removed.error.toStdString();
        EXPECT_EQ(secrets.read(kTestService, account).status, SecretStore::Status::notFound) << round;
    }
}

TEST_F(RealKeyringTest, BinarySecretIsRefusedWithoutTouchingTheItem)
{
    ASSERT_TRUE(keys.save(kKeyA));
    const auto written = secrets.write(kTestService, QStringLiteral("dictradesk_api_key"), QByteArray("a\0b", 3));
    EXPECT_FALSE(written.ok);
    EXPECT_FALSE(written.error.isEmpty());
    EXPECT_TRUE(keys.load() == kKeyA);
}

TEST_F(RealKeyringTest, LoadFromBackgroundThreadSeesOldOrNewKeyWhileMainThreadSaves)
{
    ASSERT_TRUE(keys.save(kKeyA));
    std::atomic<bool> done = false;
    std::atomic<int> loads = 0;
    std::atomic<int> bad = 0;
    std::thread reader([&] {
        while (!done || loads == 0) {
            const auto key = keys.load();
            if (!key || (*key != kKeyA && *key != kKeyB))
                ++bad;
            ++loads;
        }
    });
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(keys.save(i % 2 ? kKeyA : kKeyB));
    done = true;
    reader.join();
    EXPECT_EQ(bad, 0);
    EXPECT_GT(loads, 0);
    EXPECT_TRUE(keys.load() == kKeyA) << "the last save wins";
}

TEST(RealKeyring, StoresCreatedOneAfterAnotherKeepWorking)
{
    test::clearPreferences();
    for (const QString& key : {kKeyA, kKeyB}) {
        KeychainSecretStore secrets;
        APIKeyStore keys(secrets, &legacyFile(), kTestService);
        ASSERT_TRUE(keys.save(key));
        EXPECT_TRUE(keys.load() == key);
    }
    // Two stores at once share the keyring and see each other's writes.
    KeychainSecretStore first;
    KeychainSecretStore second;
    ASSERT_TRUE(APIKeyStore(first, kTestService).save(kKeyA));
    EXPECT_TRUE(APIKeyStore(second, kTestService).load() == kKeyA);
}

// --- session buses without a working Secret Service ----------------------------------------
//
// The session bus connection is process-wide, so these run in a child process of this test
// executable, on a private bus that the parent starts and names in DBUS_SESSION_BUS_ADDRESS.

bool isChild(const char* name)
{
    return qgetenv(kChildEnv) == name;
}

// No Secret Service, and none can be activated: the bus answers at once that the name is unknown.
TEST(PrivateBusChild, NoSecretServiceSaveFailsAndLoadFindsNothing)
{
    if (!isChild("no-service"))
        GTEST_SKIP() << "runs only as a child of PrivateBus.*";
    test::clearPreferences();
    resetLog();
    // Far longer than the store needs to learn that the service is missing: the failure must
    // come from the bus, not from running out of time.
    KeychainSecretStore secrets(std::chrono::seconds(60));
    APIKeyStore keys(secrets, &legacyFile(), kTestService);
    // The store's own first check logs the same failure, at a moment of its own; let it log
    // first so that the lines below come in one order.
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return !test::debugLogLines().filter(QStringLiteral("] [APIKeyStore] ")).isEmpty(); }, 10000));
    resetLog();
    EXPECT_FALSE(keys.save(kKeyA));
    EXPECT_FALSE(keys.load().has_value());
    EXPECT_FALSE(keys.hasKey());

    // The keychain backend's own lines share the log; the store says each failure once.
    const QStringList log = test::debugLogLines().filter(QStringLiteral("] [APIKeyStore] "));
    ASSERT_EQ(log.size(), 2) << test::debugLogLines().join(u'\n').toStdString();
    EXPECT_TRUE(
        log[0].contains(QStringLiteral("[APIKeyStore] Could not save the API key, secure store unavailable: ")));
    EXPECT_TRUE(log[1].contains(QStringLiteral("[APIKeyStore] Secure store unavailable: ")));
    for (const QString& line : log) {
        EXPECT_TRUE(line.contains(QStringLiteral("org.freedesktop.secrets"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("did not answer"))) << line.toStdString();
    }
}

// A bus that never answers (its policy drops every reply), like a keyring waiting for ever on
// an unlock prompt: every call gives up after the store's time limit, and dropping the store
// with its jobs still waiting is safe.
TEST(PrivateBusChild, UnansweredCallsGiveUpAfterTheTimeLimit)
{
    if (!isChild("no-reply"))
        GTEST_SKIP() << "runs only as a child of PrivateBus.*";
    test::clearPreferences();
    resetLog();
    setLegacy(base64(kKeyB));
    for (int round = 0; round < 2; ++round) {
        KeychainSecretStore secrets(std::chrono::milliseconds(300));
        APIKeyStore keys(secrets, &legacyFile(), kTestService);
        EXPECT_FALSE(keys.save(kKeyA));
        EXPECT_TRUE(legacy() == base64(kKeyB)) << "a failed save keeps the legacy key";
        const auto item = secrets.read(kTestService, QStringLiteral("dictradesk_api_key"));
        EXPECT_EQ(item.status, SecretStore::Status::failed);
        EXPECT_EQ(item.error, QStringLiteral("The system keyring did not answer within 300 ms (it may be locked)"));
    }
    // The store's own presence check may log its unanswered read first: the save's line is there too.
    const QStringList log = test::debugLogLines();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& line) {
        return line.endsWith(QStringLiteral("Could not save the API key, secure store unavailable: The system keyring "
                                            "did not answer within 300 ms (it may be locked)"));
    })) << log.join('\n').toStdString();
}

class PrivateBus : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(PrivateBus, ChildPasses)
{
    if (!qEnvironmentVariableIsEmpty(kChildEnv))
        GTEST_SKIP();
    const auto [mode, test] = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // No <servicedir> and no <standard_session_servicedirs/>: nothing can be activated. The
    // "no-reply" bus also lets no message reach a client, so every call waits.
    const QString policy = qstrcmp(mode, "no-reply") == 0
                               ? QStringLiteral("<allow send_destination=\"*\"/><allow own=\"*\"/>")
                               : QStringLiteral("<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                                "<allow eavesdrop=\"true\"/><allow own=\"*\"/>");
    const QString config = dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                              "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                              "<policy context=\"default\">%2</policy></busconfig>\n")
                   .arg(dir.path(), policy)
                   .toUtf8());
    file.close();

    QProcess bus;
    bus.setProcessChannelMode(QProcess::SeparateChannels);
    bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                                              QStringLiteral("--print-address")});
    ASSERT_TRUE(bus.waitForStarted(10000)) << bus.errorString().toStdString();
    while (!bus.canReadLine() && bus.waitForReadyRead(10000)) {
    }
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    ASSERT_FALSE(address.isEmpty());

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    env.insert(QString::fromLatin1(kChildEnv), QString::fromLatin1(mode));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=PrivateBusChild.") + QString::fromLatin1(test)});
    // Only a guard against a hang: the child normally ends within a few seconds.
    const bool finished = child.waitForFinished(120000);
    if (!finished)
        child.kill();
    child.waitForFinished();
    const QString output = QString::fromUtf8(child.readAll());
    bus.kill();
    bus.waitForFinished();

    ASSERT_TRUE(finished) << "the store hung";
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    for (const QString& key : kAllKeys)
        EXPECT_FALSE(output.contains(key.trimmed()));
    expectNoKeyInLog();
}

INSTANTIATE_TEST_SUITE_P(Buses, PrivateBus,
                         ::testing::Values(std::pair("no-service", "NoSecretServiceSaveFailsAndLoadFindsNothing"),
                                           std::pair("no-reply", "UnansweredCallsGiveUpAfterTheTimeLimit")),
                         [](const auto& p) {
                             return std::string(p.param.first == std::string("no-service") ? "NoSecretService"
                                                                                           : "NoReply");
                         });

} // namespace
} // namespace dictra
