// SPDX-License-Identifier: MIT
#include "APIKeyStore.h"

#include "BuildInfo.h"
#include "DebugLog.h"
#include "core/LogCategories.h"
#include "platform/secrets/SecretStore.h"

#include <QPromise>
#include <QStringDecoder>
#include <QThreadPool>
#include <memory>

namespace dictra {
namespace {

// Keeps one API key in the secure store, with an optional older source as a fallback for reads.
// Reads go through loadItem(), which also tells what the secure store's answer means; load(),
// hasKey() and the presence check build on it. Presence checks and background loads run on m_pool
// and are tracked under m_checkMutex, so that the destructor can wait for both. A save writes the
// secure item before it removes the older one, so a refused write loses no key.
QString account()
{
    return QString::fromLatin1(APIKeyStore::kAccount);
}

// The exact text of UTF-8 bytes (a leading byte-order mark included); nothing when the bytes
// are not valid UTF-8.
std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    // Stateless makes a character cut off at the end an error instead of keeping it for a next
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Compares whole UTF-16 units, so a character outside ASCII is refused before decodeLegacy()
// narrows the text to Latin-1.
bool isBase64Char(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'/';
}

// Standard alphabet, complete groups of four, '=' only as the one or two last characters.
bool isStrictBase64(const QString& text)
{
    if (text.size() % 4 != 0)
        return false;
    qsizetype padding = 0;
    // Counts at most two '=' from the end. "c2s=" has padding 1 and three characters left to
    // check; "A===" stops at 2, and the '=' left at index 1 is refused below. An empty text passes
    // and decodes to an empty key.
    while (padding < 2 && padding < text.size() && text.at(text.size() - 1 - padding) == u'=')
        ++padding;
    for (qsizetype i = 0; i < text.size() - padding; ++i) {
        if (!isBase64Char(text.at(i).unicode()))
            return false;
    }
    return true;
}

// What a secure-store answer without a usable key says about the key.
APIKeyStore::Presence presenceOf(SecretStore::Status status)
{
    switch (status) {
    // Reached with ok when the stored bytes were not valid UTF-8: the store answered, but holds no
    // usable key.
    case SecretStore::Status::ok:
    case SecretStore::Status::notFound:
        return APIKeyStore::Presence::absent;
    case SecretStore::Status::locked:
        return APIKeyStore::Presence::locked;
    case SecretStore::Status::unavailable:
        return APIKeyStore::Presence::unavailable;
    case SecretStore::Status::failed:
        break;
    }
    return APIKeyStore::Presence::unknown;
}

APIKeyStore::SaveError saveErrorOf(SecretStore::Status failure)
{
    switch (failure) {
    case SecretStore::Status::locked:
        return APIKeyStore::SaveError::locked;
    case SecretStore::Status::unavailable:
        return APIKeyStore::SaveError::unavailable;
    default:
        return APIKeyStore::SaveError::failed;
    }
}

} // namespace

APIKeyStore::APIKeyStore(SecretStore& secrets, QString service, QObject* parent)
    : APIKeyStore(secrets, nullptr, std::move(service), parent)
{}

APIKeyStore::APIKeyStore(SecretStore& secrets, LegacyKeySource* legacy, QString service, QObject* parent)
    : QObject(parent), m_secrets(secrets), m_legacy(legacy),
      m_service(service.isEmpty() ? QString::fromLatin1(build::appId) : std::move(service))
{
    // Comes last, when the members the worker thread reads are in place.
    refreshPresence();
}

APIKeyStore::~APIKeyStore()
{
    // A check in progress uses this object: wait for it (the keyring's time limit at most).
    std::unique_lock lock(m_checkMutex);
    // From here refreshPresence() does nothing and loadInBackground() answers with an empty
    // result, so no new work can prolong the wait.
    m_stopping = true;
    // Drops a requested repeat, so that checkPresence() ends after its current read.
    m_checkAgain = false;
    m_checkDone.wait(lock, [this] { return !m_checking && m_loads == 0; });
}

void APIKeyStore::refreshPresence() const
{
    {
        std::lock_guard lock(m_checkMutex);
        if (m_stopping)
            return;
        if (m_checking) {
            // Several requests during one check lead to a single repeat, which sees what was saved
            // meanwhile.
            m_checkAgain = true;
            return;
        }
        // Set before the task is queued, so a second caller cannot start another check while this
        // one waits for a thread.
        m_checking = true;
    }
    m_pool.start([this] { checkPresence(); });
}

void APIKeyStore::checkPresence() const
{
    for (;;) {
        // One read: a locked keyring may keep each read waiting for its whole time limit.
        const Loaded loaded = loadItem();
        Presence found = loaded.key && !loaded.key->isEmpty() ? Presence::present : Presence::absent;
        // Absent only when the keyring said so; a keyring that failed may hold one.
        if (!loaded.key)
            found = loaded.keyring;
        // Signals only a change. m_checkMutex is not held here, so a directly connected slot may
        // call refreshPresence() without a deadlock.
        if (m_presence.exchange(found) != found)
            emit keyPresenceChanged(found);

        std::lock_guard lock(m_checkMutex);
        // The flag is tested and m_checking cleared under one lock; otherwise a request arriving
        // in between would be lost.
        if (!m_checkAgain) {
            m_checking = false;
            m_checkDone.notify_all();
            return;
        }
        m_checkAgain = false;
    }
}

std::optional<QString> APIKeyStore::decodeLegacy(const QString& stored)
{
    if (!isStrictBase64(stored))
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::Base64Encoding |
                                                                               QByteArray::AbortOnBase64DecodingErrors);
    // The bits after the last byte must be zero too ("c2stYW==" is not a spelling of "sk-a"):
    // each key has exactly one legacy text.
    if (!decoded || (*decoded).toBase64() != stored.toLatin1())
        return std::nullopt;
    return strictUtf8(*decoded);
}

std::optional<QString> APIKeyStore::load() const
{
    return loadItem().key;
}

APIKeyStore::Loaded APIKeyStore::loadItem() const
{
    const SecretStore::ReadResult item = m_secrets.read(m_service, account());
    switch (item.status) {
    case SecretStore::Status::ok: {
        clearFailure();
        std::optional<QString> key = strictUtf8(item.secret);
        if (!key)
            logFailure(QStringLiteral("[APIKeyStore] The stored API key is not valid UTF-8 text; ignoring it"));
        // Returns even without a key: the older source is asked only when the secure store gave no
        // item.
        return {std::move(key), presenceOf(item.status)};
    }
    case SecretStore::Status::notFound:
        clearFailure();
        break;
    case SecretStore::Status::locked:
    case SecretStore::Status::unavailable:
    case SecretStore::Status::failed:
        // The item may or may not exist; a key left by an earlier version is still usable.
        logFailure(QStringLiteral("[APIKeyStore] Secure store unavailable: ") + item.error);
        break;
    }

    const std::optional<QString> legacy = m_legacy ? m_legacy->read() : std::nullopt;
    // Key and status are independent: with a locked keyring and a usable older key, keyring is
    // locked, yet checkPresence() reports present.
    return {legacy ? decodeLegacy(*legacy) : std::nullopt, presenceOf(item.status)};
}

bool APIKeyStore::hasKey() const
{
    const std::optional<QString> key = load();
    // An empty stored text counts as no key, as in checkPresence().
    return key && !key->isEmpty();
}

QFuture<std::optional<QString>> APIKeyStore::loadInBackground() const
{
    {
        std::lock_guard lock(m_checkMutex);
        if (m_stopping)
            return QtFuture::makeReadyFuture(std::optional<QString>());
        // Counted before the task is queued, so the destructor also waits for a load that has not
        // begun.
        ++m_loads;
    }
    // Shared because a QPromise can only be moved, while the queued function must be copyable.
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    QFuture<std::optional<QString>> future = promise->future();
    promise->start();
    m_pool.start([this, promise] {
        promise->addResult(load());
        promise->finish();
        std::lock_guard lock(m_checkMutex);
        // Lowered only after load() and finish(), when the task no longer needs the stores.
        --m_loads;
        m_checkDone.notify_all();
    });
    return future;
}

APIKeyStore::SaveResult APIKeyStore::save(const QString& key)
{
    // toUtf8() would replace an unpaired surrogate, and a different key would be stored without
    // notice.
    if (!key.isValidUtf16()) {
        logFailure(QStringLiteral("[APIKeyStore] Refused to save an API key that is not valid Unicode text"));
        return unexpected(SaveError::invalidText);
    }
    const SecretStore::WriteResult written = m_secrets.write(m_service, account(), key.toUtf8());
    if (!written.ok) {
        logFailure(QStringLiteral("[APIKeyStore] Could not save the API key, secure store unavailable: ") +
                   written.error);
        return unexpected(saveErrorOf(written.failure));
    }
    clearFailure();
    // An older key left behind would come back from loadItem() whenever the secure store fails.
    if (m_legacy)
        m_legacy->remove();
    refreshPresence();
    return std::monostate{};
}

void APIKeyStore::logFailure(const QString& line) const
{
    {
        std::lock_guard lock(m_logMutex);
        // Compares with the last line only: failures A, A, B, A give three lines.
        if (line == m_lastFailure)
            return;
        m_lastFailure = line;
    }
    qCInfo(lcApiKey).noquote() << line;
}

// Ends the run of identical failures, so the same failure after a working read or save is logged
// again.
void APIKeyStore::clearFailure() const
{
    std::lock_guard lock(m_logMutex);
    m_lastFailure.clear();
}

} // namespace dictra
