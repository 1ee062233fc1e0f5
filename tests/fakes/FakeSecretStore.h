#pragma once

#include "platform/secrets/SecretStore.h"

#include <QHash>
#include <mutex>

namespace dictra::test {

// An in-memory secret store; failWrites/failReads make it refuse like a locked keyring.
class FakeSecretStore final : public SecretStore {
public:
    ReadResult read(const QString& service, const QString& account) override
    {
        std::lock_guard lock(m_mutex);
        ++readCount;
        if (failReads)
            return {Status::failed, {}, QStringLiteral("fake store refuses reads")};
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

    bool failReads = false;
    bool failWrites = false;
    int readCount = 0;
    int writeCount = 0;

private:
    std::mutex m_mutex;
    QHash<QString, QByteArray> m_items;
};

} // namespace dictra::test
