// SPDX-License-Identifier: MIT
#pragma once

#include "platform/secrets/SecretStore.h"

#include <QHash>
#include <condition_variable>
#include <mutex>

namespace dictra::test {

// An in-memory secret store; failWrites/failReads make it refuse like a locked keyring, and
// holdReads() makes reads wait like a slow one.
class FakeSecretStore final : public SecretStore {
public:
    ReadResult read(const QString& service, const QString& account) override
    {
        {
            // A keyring that takes its time: reads wait here while held.
            std::unique_lock gate(m_gateMutex);
            ++m_waitingReads;
            m_gateOpened.wait(gate, [this] { return !m_readsHeld; });
            --m_waitingReads;
        }
        std::lock_guard lock(m_mutex);
        ++readCount;
        if (failReads)
            return {failStatus, {}, QStringLiteral("fake store refuses reads")};
        const auto it = m_items.constFind(service + QLatin1Char('\n') + account);
        if (it == m_items.constEnd())
            return {Status::notFound, {}, {}};
        return {Status::ok, *it, {}};
    }

    WriteResult write(const QString& service, const QString& account, const QByteArray& secret) override
    {
        std::lock_guard lock(m_mutex);
        ++writeCount;
        if (failWrites)
            return {false, QStringLiteral("fake store refuses writes")};
        m_items.insert(service + QLatin1Char('\n') + account, secret);
        return {true, {}};
    }

    // Holds every read until releaseReads(); waitingReads() counts the reads held.
    void holdReads()
    {
        std::lock_guard gate(m_gateMutex);
        m_readsHeld = true;
    }
    void releaseReads()
    {
        {
            std::lock_guard gate(m_gateMutex);
            m_readsHeld = false;
        }
        m_gateOpened.notify_all();
    }
    int waitingReads()
    {
        std::lock_guard gate(m_gateMutex);
        return m_waitingReads;
    }

    bool failReads = false;
    Status failStatus = Status::failed; // what a refused read reports
    bool failWrites = false;
    int readCount = 0;
    int writeCount = 0;

private:
    std::mutex m_mutex;
    std::mutex m_gateMutex;
    std::condition_variable m_gateOpened;
    bool m_readsHeld = false;
    int m_waitingReads = 0;
    QHash<QString, QByteArray> m_items;
};

} // namespace dictra::test
