#pragma once

#include <QString>
#include <mutex>
#include <optional>

namespace dictra {

class SecretStore;

// Owns the user's API key: the secure item (service = application id, account
// "dictradesk_api_key") first, then the legacy base64 preference. Nothing is cached; every
// call goes to the stores. Callable from any thread. The key itself is never logged.
class APIKeyStore final {
public:
    static constexpr auto kAccount = "dictradesk_api_key";

    // secrets must outlive the store. service defaults to the application id.
    explicit APIKeyStore(SecretStore& secrets, QString service = {});

    std::optional<QString> load() const;
    bool hasKey() const;
    // Stores key as the secure item, then removes the legacy preference. False (both stores
    // unchanged) when the secure store refuses.
    bool save(const QString& key);

    // Strict standard base64 of UTF-8 bytes (with padding, no blanks); nothing when unusable.
    static std::optional<QString> decodeLegacy(const QString& stored);

private:
    // One debug-log line per run of identical secure-store failures, so that a keyring that is
    // down does not add a line for every check.
    void logFailure(const QString& line) const;
    void clearFailure() const;

    SecretStore& m_secrets;
    QString m_service;
    mutable std::mutex m_logMutex;
    mutable QString m_lastFailure;
};

} // namespace dictra
