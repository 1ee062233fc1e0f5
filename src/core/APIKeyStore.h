// SPDX-License-Identifier: MIT
#pragma once

#include "Expected.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <variant>

namespace dictra {

class SecretStore;

// Where versions before the keyring kept the key (base64 text). Called from worker threads.
class LegacyKeySource {
public:
    virtual ~LegacyKeySource() = default;
    virtual std::optional<QString> read() const = 0;
    virtual void remove() = 0;
};

// Owns the user's API key: the secure item (service = application id, account
// "dictradesk_api_key") first, then the legacy base64 preference. load(), hasKey() and save()
// go to the stores every time and may wait on the keyring (up to its time limit): they belong
// on worker threads. The main thread asks presence() instead, which only reads what the last
// check on a worker thread found; refreshPresence() starts such a check, and each save() ends
// with one; it reads the key itself with loadInBackground(). Callable from any thread. The key itself is never logged.
class APIKeyStore final : public QObject {
    Q_OBJECT

public:
    static constexpr auto kAccount = "dictradesk_api_key";

    enum class Presence {
        unknown, // not checked yet, or the keyring did not answer
        present,
        absent,
        locked,      // the keyring is locked: a key may be stored in it
        unavailable, // no keyring service is running
    };
    Q_ENUM(Presence)

    // Why save() stored nothing.
    enum class SaveError {
        invalidText, // the key is not valid Unicode text
        locked,
        unavailable,
        failed,
    };
    using SaveResult = Expected<std::monostate, SaveError>;

    // secrets (and legacy, which may be null) must outlive the store. service defaults to the
    // application id. A first presence check starts at once.
    explicit APIKeyStore(SecretStore& secrets, QString service = {}, QObject* parent = nullptr);
    APIKeyStore(SecretStore& secrets, LegacyKeySource* legacy, QString service = {}, QObject* parent = nullptr);
    ~APIKeyStore() override;

    // What the last check found; never waits.
    Presence presence() const { return m_presence.load(); }
    // Checks again on a worker thread (one check at a time; a request during a check runs after it).
    void refreshPresence() const;

    std::optional<QString> load() const;
    bool hasKey() const;
    // load() on a worker thread, for the main thread: the future's continuation (then() with a
    // context object) gets the key. The store waits for reads in progress when it goes.
    QFuture<std::optional<QString>> loadInBackground() const;
    // Stores key as the secure item, then removes the legacy preference. An error (both stores
    // unchanged) when the secure store refuses.
    SaveResult save(const QString& key);

    // Strict standard base64 of UTF-8 bytes (with padding, no blanks); nothing when unusable.
    static std::optional<QString> decodeLegacy(const QString& stored);

signals:
    // From the checking thread; queued to receivers on other threads.
    void keyPresenceChanged(dictra::APIKeyStore::Presence presence) const;

private:
    // The key, and what the keyring's answer says of a key in it (a key may come from the legacy
    // preference while the keyring failed).
    struct Loaded {
        std::optional<QString> key;
        Presence keyring = Presence::unknown;
    };
    Loaded loadItem() const;
    void checkPresence() const;

    // One debug-log line per run of identical secure-store failures, so that a keyring that is
    // down does not add a line for every check.
    void logFailure(const QString& line) const;
    void clearFailure() const;

    SecretStore& m_secrets;
    LegacyKeySource* m_legacy = nullptr;
    QString m_service;
    mutable std::mutex m_logMutex;
    mutable QString m_lastFailure;
    mutable std::atomic<Presence> m_presence{Presence::unknown};
    mutable std::mutex m_checkMutex;
    mutable bool m_checking = false;
    mutable bool m_checkAgain = false;
    mutable bool m_stopping = false;
    mutable int m_loads = 0; // loadInBackground() reads in progress
    mutable std::condition_variable m_checkDone;
    // Keyring reads may wait for seconds: they run on threads of their own, never on the global
    // pool, which painting uses too.
    mutable QThreadPool m_pool;
};

} // namespace dictra
