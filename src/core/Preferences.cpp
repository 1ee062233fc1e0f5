#include "Preferences.h"

#include <QSettings>

#include <mutex>

namespace dictra::prefs {
namespace {

// QSettings instances are cheap and reentrant; a process-wide lock keeps a read on one
// thread from seeing a half-applied write of another.
std::mutex& storeMutex()
{
    static std::mutex m;
    return m;
}

QSettings openStore()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("DictraDesk"),
                     QStringLiteral("DictraDesk"));
}

QString textOr(const char* key, const char* fallback)
{
    const auto value = readText(QString::fromLatin1(key));
    return value && !value->isEmpty() ? *value : QString::fromLatin1(fallback);
}

} // namespace

std::optional<QString> readText(const QString& key)
{
    std::lock_guard lock(storeMutex());
    QSettings store = openStore();
    const QVariant value = store.value(key);
    if (!value.isValid() || value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<QByteArray> readData(const QString& key)
{
    std::lock_guard lock(storeMutex());
    QSettings store = openStore();
    const QVariant value = store.value(key);
    if (!value.isValid() || value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
}

void writeText(const QString& key, const QString& value)
{
    std::lock_guard lock(storeMutex());
    QSettings store = openStore();
    store.setValue(key, value);
    store.sync();
}

void writeData(const QString& key, const QByteArray& value)
{
    std::lock_guard lock(storeMutex());
    QSettings store = openStore();
    store.setValue(key, value);
    store.sync();
}

void remove(const QString& key)
{
    std::lock_guard lock(storeMutex());
    QSettings store = openStore();
    store.remove(key);
    store.sync();
}

QString storePath()
{
    return openStore().fileName();
}

QString apiBaseUrl()
{
    const QByteArray env = qgetenv("DICTRADESK_API_BASE_URL");
    if (!env.isEmpty())
        return QString::fromUtf8(env);
    return textOr(kApiBaseUrl, kDefaultApiBaseUrl);
}

QString apiKeyPrefix() { return textOr(kApiKeyPrefix, kDefaultApiKeyPrefix); }
QString apiKeysPageUrl() { return textOr(kApiKeysPageUrl, kDefaultApiKeysPageUrl); }
QString authorPageUrl() { return textOr(kAuthorPageUrl, kDefaultAuthorPageUrl); }
QString helpPageUrl() { return textOr(kHelpPageUrl, kDefaultHelpPageUrl); }

} // namespace dictra::prefs
