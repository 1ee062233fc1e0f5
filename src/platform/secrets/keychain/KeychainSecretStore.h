// SPDX-License-Identifier: MIT
#pragma once

#include "platform/secrets/SecretStore.h"

#include <chrono>
#include <memory>

namespace dictra {

// The Secret Service (gnome-keyring, KWallet, ...) through QtKeychain. Never falls back to a
// plain-text store.
//
// The calls are synchronous and may be made from any thread. The QtKeychain jobs run on a
// worker thread with its own event loop; the caller waits for the answer at most `timeout`
// (a locked keyring can wait for ever on an unlock prompt) and then reports a failure. A job
// that answers after its caller gave up is dropped. No event loop is spun on the calling
// thread. A failed call is told apart as locked or unavailable by asking the bus directly
// (SecretServiceProbe).
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    ~KeychainSecretStore() override;

    KeychainSecretStore(const KeychainSecretStore&) = delete;
    KeychainSecretStore& operator=(const KeychainSecretStore&) = delete;

    ReadResult read(const QString& service, const QString& account) override;
    // The secret must be UTF-8 text without NUL characters: it is stored as the item's text,
    // byte for byte. Anything else is refused.
    WriteResult write(const QString& service, const QString& account, const QByteArray& secret) override;
    // Deletes the item; an item that is not there counts as deleted. The application never deletes
    // the user's key: this is for clean-up (tests that store a key of their own), and it runs on
    // the worker like every other job, since QtKeychain is not thread-safe.
    WriteResult remove(const QString& service, const QString& account);

    class Worker;

private:
    Status probe(bool timedOut) const;

    std::chrono::milliseconds m_timeout;
    std::shared_ptr<Worker> m_worker;
};

} // namespace dictra
