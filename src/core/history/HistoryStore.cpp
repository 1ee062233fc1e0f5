#include "core/history/HistoryStore.h"

#include "core/DebugLog.h"
#include "core/Preferences.h"

#include <QDir>
#include <QFileInfo>
#include <QTextBoundaryFinder>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dictra {

namespace {

constexpr qsizetype kLoggedCharacters = 50;

// The first n characters as the user perceives them (grapheme clusters), not code units.
QString firstCharacters(const QString& text, qsizetype n)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    qsizetype end = 0;
    while (count < n) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
        ++count;
    }
    return text.left(end);
}

bool writeAllTo(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// Writes bytes to a new file (never an existing one, never through a link), readable by
// the owner only. Returns the path, or an empty text with the reason in error.
QString writeBackupFile(const QString& folder, const QString& baseName, const QByteArray& bytes, QString& error)
{
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("cannot create the folder %1").arg(folder);
        return {};
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name =
            attempt == 0 ? baseName + QStringLiteral(".json") : QStringLiteral("%1-%2.json").arg(baseName).arg(attempt);
        const QString path = QDir(folder).filePath(name);
        const QByteArray nativePath = QFile::encodeName(path);
        const int fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            error = QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return {};
        }
        const bool written = writeAllTo(fd, bytes) && ::fsync(fd) == 0;
        const int writeErrno = errno;
        ::close(fd);
        if (!written) {
            ::unlink(nativePath.constData());
            error = QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(writeErrno)));
            return {};
        }
        return path;
    }
    error = QStringLiteral("too many earlier backups named %1 in %2").arg(baseName, folder);
    return {};
}

} // namespace

HistoryStore::HistoryStore(QObject* parent)
    : HistoryStore(SystemClock::instance(), QStringLiteral("dictradesk_history"), 7, parent)
{}

HistoryStore::HistoryStore(const Clock& clock, QString storageKey, int maxAgeDays, QObject* parent)
    : QObject(parent), m_clock(clock), m_storageKey(std::move(storageKey)), m_maxAgeDays(maxAgeDays)
{
    load();
    cleanOldEntries();
}

void HistoryStore::addEntry(const QString& text, std::optional<double> duration)
{
    m_entries.prepend(TranscriptionEntry::make(text, m_clock.now(), duration));
    emit entriesChanged();
    save();
    logToFile(QStringLiteral("[HistoryStore] Added entry: ") + firstCharacters(text, kLoggedCharacters) +
              QStringLiteral("..."));
}

void HistoryStore::deleteEntry(const TranscriptionEntry& entry)
{
    const QUuid id = entry.id;
    const qsizetype removed = m_entries.removeIf([&id](const TranscriptionEntry& e) { return e.id == id; });
    if (removed > 0)
        emit entriesChanged();
    save();
}

void HistoryStore::load()
{
    std::optional<QByteArray> stored = prefs::readData(m_storageKey);
    if (!stored) {
        // A text under the key is nobody's history format, but it may be someone's data: it is
        // kept aside before the next save replaces it.
        if (const std::optional<QString> text = prefs::readText(m_storageKey))
            keepUnreadableValue(text->toUtf8());
        return;
    }
    historyjson::DecodeResult decoded = historyjson::decode(*stored);
    if (decoded.ok) {
        m_entries = std::move(decoded.entries);
        emit entriesChanged();
        return;
    }
    logToFile(QStringLiteral("[HistoryStore] Failed to load: ") + decoded.error);
    m_entries.clear();
    keepUnreadableValue(*stored);
}

void HistoryStore::keepUnreadableValue(const QByteArray& bytes)
{
    // The next save replaces the stored value; the unreadable bytes go to a file beside the
    // settings first, so that a damaged or foreign history is never lost without a trace.
    const QString folder = QFileInfo(prefs::storePath()).absolutePath();
    const QString baseName = m_storageKey + QStringLiteral(".corrupt-") +
                             m_clock.now().toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'"));
    QString error;
    const QString path = writeBackupFile(folder, baseName, bytes, error);
    if (path.isEmpty()) {
        logToFile(QStringLiteral("[HistoryStore] Could not keep the unreadable history: ") + error +
                  QStringLiteral("; it is left in place"));
        m_pendingBackup = bytes;
        return;
    }
    m_pendingBackup.reset();
    logToFile(QStringLiteral("[HistoryStore] Kept the unreadable history in ") + path);
}

void HistoryStore::save()
{
    if (m_pendingBackup) {
        keepUnreadableValue(*m_pendingBackup);
        if (m_pendingBackup) {
            logToFile(QStringLiteral("[HistoryStore] Failed to save: the unreadable history could not be kept "
                                     "aside, so it is not overwritten"));
            return;
        }
    }
    QString error;
    const std::optional<QByteArray> bytes = historyjson::encode(m_entries, &error);
    if (!bytes) {
        logToFile(QStringLiteral("[HistoryStore] Failed to save: ") + error);
        return;
    }
    prefs::writeData(m_storageKey, *bytes);
}

void HistoryStore::cleanOldEntries()
{
    // Same clock time, seven calendar days earlier, in the local time zone (a daylight-saving
    // change in between makes that 167 or 169 hours).
    const QDateTime now = m_clock.now().toLocalTime();
    QDateTime cutoff = now.addDays(-m_maxAgeDays);
    if (!cutoff.isValid())
        cutoff = now;

    const qsizetype removed =
        m_entries.removeIf([&cutoff](const TranscriptionEntry& entry) { return entry.timestamp < cutoff; });
    if (removed == 0)
        return;
    emit entriesChanged();
    save();
    logToFile(QStringLiteral("[HistoryStore] Cleaned %1 old entries").arg(removed));
}

} // namespace dictra
