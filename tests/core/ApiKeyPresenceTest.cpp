// SPDX-License-Identifier: MIT
// The main thread's view of the API key: presence() never waits on the keyring, even one that
// never answers, and follows the key when it is saved.
#include "core/APIKeyStore.h"
#include "fakes/FakeSecretStore.h"
#include "fakes/TestSupport.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>

namespace dictra {
namespace {

const QString kService = QStringLiteral("org.dictradesk.test.presence");

// A keyring whose reads hang until the test lets them go, like a Secret Service that never answers.
class StuckSecretStore final : public SecretStore {
public:
    ReadResult read(const QString& service, const QString& account) override
    {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
        return m_inner.read(service, account);
    }
    WriteResult write(const QString& service, const QString& account, const QByteArray& secret) override
    {
        return m_inner.write(service, account, secret);
    }
    bool waitForAReader()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_waiting > 0; });
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    test::FakeSecretStore m_inner;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_waiting = 0;
    bool m_released = false;
};

TEST(ApiKeyPresence, AskingNeverWaitsOnAKeyringThatDoesNotAnswer)
{
    test::clearPreferences();
    StuckSecretStore secrets;
    APIKeyStore keys(secrets, kService);
    QSignalSpy changed(&keys, &APIKeyStore::keyPresenceChanged);
    ASSERT_TRUE(secrets.waitForAReader()) << "the first check did not start";

    // Asked as the dictation controller asks on a hotkey press: answered from what is known.
    auto asked = std::async(std::launch::async, [&keys] {
        keys.refreshPresence();
        return keys.presence();
    });
    ASSERT_EQ(asked.wait_for(std::chrono::seconds(2)), std::future_status::ready) << "presence() waited";
    EXPECT_EQ(asked.get(), APIKeyStore::Presence::unknown);
    EXPECT_EQ(keys.presence(), APIKeyStore::Presence::unknown);

    secrets.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return keys.presence() == APIKeyStore::Presence::absent; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() == 1; }, 10000));
}

TEST(ApiKeyPresence, FollowsTheKeyWhenItIsSaved)
{
    test::clearPreferences();
    test::FakeSecretStore secrets;
    APIKeyStore keys(secrets, kService);
    ASSERT_TRUE(QTest::qWaitFor([&] { return keys.presence() == APIKeyStore::Presence::absent; }, 10000));
    QSignalSpy changed(&keys, &APIKeyStore::keyPresenceChanged);

    ASSERT_TRUE(keys.save(QStringLiteral("sk-test-presence-0123456789")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() == 1; }, 10000));
    EXPECT_EQ(keys.presence(), APIKeyStore::Presence::present);
    EXPECT_EQ(changed.front().front().value<APIKeyStore::Presence>(), APIKeyStore::Presence::present);
}

// A locked keyring may keep a read waiting for its whole time limit: a check reads once.
TEST(ApiKeyPresence, ACheckReadsTheKeyringOnce)
{
    struct Case {
        const char* name;
        bool locked;
        APIKeyStore::Presence expected;
    };
    for (const Case& c : {Case{"nothing stored", false, APIKeyStore::Presence::absent},
                          Case{"keyring locked", true, APIKeyStore::Presence::locked}}) {
        SCOPED_TRACE(c.name);
        test::clearPreferences();
        test::FakeSecretStore secrets;
        secrets.failReads = c.locked;
        secrets.failStatus = SecretStore::Status::locked;
        APIKeyStore keys(secrets, kService);
        ASSERT_TRUE(QTest::qWaitFor([&] { return keys.presence() == c.expected; }, 10000));
        EXPECT_EQ(secrets.readCount, 1);
    }
}

} // namespace
} // namespace dictra
