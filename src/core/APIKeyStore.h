#pragma once

#include <QString>

#include <optional>

namespace dictra {

class SecretStore;

// Owns the user's API key: the secure item (service = application id, account
// "dictradesk_api_key") first, then the legacy base64 preference. Nothing is cached; every
// call goes to the stores. Callable from any thread.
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
    SecretStore& m_secrets;
    QString m_service;
};

} // namespace dictra
