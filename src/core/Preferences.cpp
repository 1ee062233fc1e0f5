// SPDX-License-Identifier: MIT
#include "Preferences.h"

#include <QFile>
#include <QSettings>
#include <algorithm>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dictra::prefs {
namespace {

// QSettings instances are cheap and reentrant; a process-wide lock keeps a read on one
// thread from seeing a half-applied write of another.
std::mutex& storeMutex()
{
    // Built on first use. A std::mutex is not recursive: a function that holds it must not call
    // readText(), writeText() or another function here that locks it, or the thread blocks itself.
    static std::mutex m;
    return m;
}

QSettings openStore()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("DictraDesk"),
                     QStringLiteral("DictraDesk"));
}

// QSettings writes the file atomically (a temporary file renamed over it) and serialises writers
// with "<file>.lock", which its owner holds flock()ed while it lives. A writer killed between
// creating that lock and writing its process id into it leaves an empty lock that QLockFile takes
// for abandoned only after 30 seconds: until then every write here would block. An empty lock that
// nobody holds belongs to a dead writer and is removed.
void removeAbandonedLock(const QSettings& store)
{
    const QByteArray lockPath = QFile::encodeName(store.fileName() + QStringLiteral(".lock"));
    // No lock file is the usual case and ends here; O_NOFOLLOW makes a symbolic link in its place
    // fail as well.
    const int fd = ::open(lockPath.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return;
    struct stat info {};
    // The lock is tried without waiting, so a live owner makes this fail at once and keeps its
    // file. A lock with content is left to QLockFile's own check. Closing the descriptor releases
    // the flock taken here.
    if (::fstat(fd, &info) == 0 && info.st_size == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        ::unlink(lockPath.constData());
    ::close(fd);
}

// A missing value, one of another type and an empty text all give the fallback; a text of blanks
// counts as stored.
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
    // The type is checked because an unquoted comma in the file makes QSettings return a string
    // list: a hand-written de,en reads as missing here, while setValue() writes it quoted.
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
    // setValue() has only changed memory so far; sync() is what takes the lock file, so an
    // abandoned one has to go before it.
    removeAbandonedLock(store);
    store.sync();
}

QVariant readValue(const QString& key)
{
    std::lock_guard lock(storeMutex());
    QSettings store = openStore();
    return store.value(key);
}

bool writeData(const QString& key, const QByteArray& value)
{
    std::lock_guard lock(storeMutex());
    QSettings store = openStore();
    store.setValue(key, value);
    removeAbandonedLock(store);
    store.sync();
    // The store was opened for this call alone, so its status speaks of this write and not of an
    // earlier one.
    return store.status() == QSettings::NoError;
}

void remove(const QString& key)
{
    std::lock_guard lock(storeMutex());
    QSettings store = openStore();
    store.remove(key);
    removeAbandonedLock(store);
    store.sync();
}

QString storePath()
{
    return openStore().fileName();
}

QString apiBaseUrl()
{
    // Looked up on each call, so it wins over the store without being saved there; a variable set
    // to nothing counts as unset.
    const QByteArray env = qgetenv("DICTRADESK_API_BASE_URL");
    if (!env.isEmpty())
        return QString::fromUtf8(env);
    return textOr(kApiBaseUrl, kDefaultApiBaseUrl);
}

QString apiKeyPrefix()
{
    return textOr(kApiKeyPrefix, kDefaultApiKeyPrefix);
}
QString apiKeysPageUrl()
{
    return textOr(kApiKeysPageUrl, kDefaultApiKeysPageUrl);
}
QString authorPageUrl()
{
    return textOr(kAuthorPageUrl, kDefaultAuthorPageUrl);
}
QString helpPageUrl()
{
    return textOr(kHelpPageUrl, kDefaultHelpPageUrl);
}

bool cleanupEnabled()
{
    return readFlag(QString::fromLatin1(kCleanupEnabled), false);
}

QString cleanupBaseUrl()
{
    const auto value = readText(QString::fromLatin1(kCleanupBaseUrl));
    // The fallback goes through apiBaseUrl(), so the environment override reaches the clean-up too
    // unless it has an address of its own.
    return value && !value->trimmed().isEmpty() ? value->trimmed() : apiBaseUrl();
}

QString cleanupModel()
{
    return textOr(kCleanupModel, kDefaultCleanupModel).trimmed();
}

int cleanupDeadlineMs()
{
    bool ok = false;
    // Going through text accepts a number of whatever stored type. "50" is raised to 100 and
    // "99999" lowered to 30000, but "abc" or a number too big for an int fails to parse and gives
    // 2500.
    const int stored = readValue(QString::fromLatin1(kCleanupDeadlineMs)).toString().trimmed().toInt(&ok);
    if (!ok)
        return kDefaultCleanupDeadlineMs;
    return std::clamp(stored, kMinCleanupDeadlineMs, kMaxCleanupDeadlineMs);
}

bool editEnabled()
{
    return readFlag(QString::fromLatin1(kEditEnabled), false);
}

QString editHotkey()
{
    const auto value = readText(QString::fromLatin1(kEditHotkey));
    return value && !value->trimmed().isEmpty() ? value->trimmed() : QString::fromLatin1(kDefaultEditHotkey);
}

int editDeadlineMs()
{
    bool ok = false;
    const int stored = readValue(QString::fromLatin1(kEditDeadlineMs)).toString().trimmed().toInt(&ok);
    if (!ok)
        return kDefaultEditDeadlineMs;
    // Only a number that parsed gets here: "100" becomes 500, and so does a negative one.
    return std::clamp(stored, kMinEditDeadlineMs, kMaxEditDeadlineMs);
}

QString transcriptionLanguage()
{
    return textOr(kTranscriptionLanguage, kDefaultTranscriptionLanguage).trimmed();
}

QString transcriptionPrompt()
{
    // The cut is made on reading; the stored text keeps its full length.
    return capped(readText(QString::fromLatin1(kTranscriptionPrompt)).value_or(QString()),
                  kMaxTranscriptionPromptLength);
}

QString transcriptionModel()
{
    return readText(QString::fromLatin1(kTranscriptionModel)).value_or(QString()).trimmed();
}

bool readFlag(const QString& key, bool fallback)
{
    const auto value = readText(key);
    // The match is exact: "True", "1" or a missing value gives the fallback.
    if (value == QLatin1String("true"))
        return true;
    if (value == QLatin1String("false"))
        return false;
    return fallback;
}

void writeFlag(const QString& key, bool value)
{
    writeText(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

bool restoreClipboard()
{
    return readFlag(QString::fromLatin1(kRestoreClipboard), false);
}

bool launchAtLogin()
{
    return readFlag(QString::fromLatin1(kLaunchAtLogin), false);
}

bool keepHistory()
{
    return readFlag(QString::fromLatin1(kKeepHistory), true);
}

int historyRetentionDays()
{
    const std::optional<QString> stored = readText(QString::fromLatin1(kHistoryRetentionDays));
    bool number = false;
    // toInt() returns 0 on failure, and 0 is also the choice that keeps everything; the flag tells
    // them apart, so that unreadable text gives 7 days and not unlimited history.
    const int days = stored ? stored->trimmed().toInt(&number) : 0;
    if (number) {
        for (const int choice : kHistoryRetentionChoices) {
            if (days == choice)
                return days;
        }
    }
    return kDefaultHistoryRetentionDays;
}

void setHistoryRetentionDays(int days)
{
    // Stored unchecked: 14 is written as given, but reads back as 7 because it is not among the
    // choices.
    writeText(QString::fromLatin1(kHistoryRetentionDays), QString::number(days));
}

qsizetype characterCount(const QString& text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // "a" followed by an emoji is three units: the first counts, the high half is skipped, the
        // low half counts, which makes 2. A lone surrogate counts as one.
        if (!(text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()))
            ++count; // a pair is counted at its second half
    }
    return count;
}

bool liveTranscription()
{
    return readFlag(QString::fromLatin1(kLiveTranscription), false);
}

QString capped(const QString& text, int maxLength)
{
    if (text.size() <= maxLength)
        return text; // fewer units than the limit: fewer characters too
    qsizetype characters = 0;
    qsizetype end = 0;
    while (end < text.size() && characters < maxLength) {
        // Steps over a pair as a whole, by the same rule as characterCount(), so the cut never
        // splits one. For "a", an emoji and "b" with a limit of 2, end goes 1, 3 and the first
        // three units are kept. A limit of 0 or less gives an empty text.
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        end += pair ? 2 : 1;
        ++characters;
    }
    return text.left(end);
}

} // namespace dictra::prefs
