// SPDX-License-Identifier: MIT
#include "core/history/HistoryWriter.h"

#include "core/DebugLog.h"
#include "core/history/HistoryBackup.h"
#include "core/settings/file/SettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace dictra {

// Saves the newest submitted list of entries to the settings file on a background thread. Callers
// leave a list in the single slot m_queued under m_mutex; run() takes it out, releases the lock
// for the slow write() and then reports through finished(). An empty slot together with a clear
// m_busy means idle, which is what flush() waits for. Bytes that must survive have to reach
// keepAsideFirst() before the submit() whose write would replace them, because run() picks up both
// at the same moment.
Q_LOGGING_CATEGORY(lcHistory, "dictra.history")

namespace {

QString settingsFolder()
{
    return QFileInfo(settingsfile::path()).absolutePath();
}

// The settings file could not be written; the preference store only says so. A probe file in the
// same folder tells why (read-only, full, not permitted) in the system's words.
QString whyUnwritable(const QString& folder)
{
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".dictradesk-write-probe")));
    // O_NOFOLLOW makes the open fail if the probe's name is a symbolic link, so O_TRUNC cannot
    // empty a file elsewhere.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    int error = 0;
    if (fd < 0) {
        error = errno;
    } else {
        // Creating an empty file can succeed on a full disk, so the probe writes real data and
        // flushes it to bring that error out.
        const QByteArray block(64 * 1024, '\0');
        if (::write(fd, block.constData(), size_t(block.size())) != block.size() || ::fsync(fd) != 0)
            error = errno != 0 ? errno : ENOSPC;
        ::close(fd);
        ::unlink(path.constData());
    }
    // The probe went through, so the folder takes writes and the system has no reason to offer;
    // the message can only name the file.
    if (error == 0)
        return QCoreApplication::translate("HistoryWriter", "the settings file %1 could not be written")
            .arg(settingsfile::path());
    return QCoreApplication::translate("HistoryWriter", "%1 (%2)")
        .arg(QString::fromLocal8Bit(std::strerror(error)), folder);
}

} // namespace

HistoryWriter::HistoryWriter(QString storageKey, QObject* parent) : QObject(parent), m_storageKey(std::move(storageKey))
{
    m_thread = QThread::create([this] { run(); });
    m_thread->setObjectName(QStringLiteral("dictra-history"));
    m_thread->start(QThread::LowPriority);
}

// run() returns only once the slot is empty, so a list still waiting is written first. The wait
// must come before the delete and before the members go, since the thread uses the mutex and the
// conditions to its end.
HistoryWriter::~HistoryWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread->wait();
    delete m_thread;
}

// With A being written, submitting B and then C drops B: finished() comes once for A and once for
// C.
void HistoryWriter::submit(QList<TranscriptionEntry> entries)
{
    {
        std::lock_guard lock(m_mutex);
        m_queued = std::move(entries);
    }
    m_wake.notify_all();
}

// Does not wake the thread: the copy is made along with the next list taken. A second call
// replaces bytes not yet kept.
void HistoryWriter::keepAsideFirst(QByteArray unreadable, QString backupStamp)
{
    std::lock_guard lock(m_mutex);
    m_unreadable = Unreadable{std::move(unreadable), std::move(backupStamp)};
}

void HistoryWriter::flush()
{
    std::unique_lock lock(m_mutex);
    // The slot is emptied before the write starts, so testing it alone would end the wait while a
    // list is still being written.
    m_idle.wait(lock, [this] { return !m_queued && !m_busy; });
}

void HistoryWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || m_queued; });
        if (!m_queued)
            return; // stopping, and everything is written
        const QList<TranscriptionEntry> entries = std::move(*m_queued);
        // Moving the list out leaves the optional engaged; without the reset the loop would take
        // the moved-from list as a new request.
        m_queued.reset();
        // Copied, because keepAsideFirst() may replace the member while the lock is released.
        const std::optional<Unreadable> unreadable = m_unreadable;
        m_busy = true;
        lock.unlock();

        const Outcome outcome = write(entries, unreadable);

        lock.lock();
        // Bytes handed over during the write differ from those just copied and stay for the next
        // round. A copy that was made counts even if the save after it failed, so the next write
        // does not repeat it.
        if (outcome.keptAside && m_unreadable && unreadable && m_unreadable->bytes == unreadable->bytes)
            m_unreadable.reset();
        m_busy = false;
        // Queued connections: the receivers run later, on their own threads.
        emit finished(outcome.ok, outcome.reason);
        if (!m_queued)
            m_idle.notify_all();
    }
}

// Runs without the lock, on its arguments and the constant key. The first step to fail returns, so
// the stored value is replaced only after the copy, if one is due, and the encoding have
// succeeded.
HistoryWriter::Outcome HistoryWriter::write(const QList<TranscriptionEntry>& entries,
                                            const std::optional<Unreadable>& unreadable) const
{
    Outcome outcome;
    if (unreadable) {
        const auto kept = historybackup::keep(settingsFolder(), m_storageKey + QStringLiteral(".corrupt-"),
                                              unreadable->stamp, unreadable->bytes);
        if (!kept) {
            logToFile(QStringLiteral("[HistoryStore] Could not keep the unreadable history: ") +
                      kept.error().description + QStringLiteral("; it is left in place"));
            logToFile(QStringLiteral("[HistoryStore] Failed to save: the unreadable history could not be kept "
                                     "aside, so it is not overwritten"));
            outcome.reason =
                QCoreApplication::translate("HistoryWriter", "the earlier history could not be copied aside first: %1")
                    .arg(kept.error().description);
            return outcome;
        }
        logToFile((kept.value().earlier ? QStringLiteral("[HistoryStore] The unreadable history is already kept in ")
                                        : QStringLiteral("[HistoryStore] Kept the unreadable history in ")) +
                  kept.value().path);
        outcome.keptAside = true;
    }
    const Expected<QByteArray, historyjson::EncodeError> bytes = historyjson::encode(entries);
    if (!bytes) {
        logToFile(QStringLiteral("[HistoryStore] Failed to save: ") + bytes.error().description);
        outcome.reason = bytes.error().description;
        return outcome;
    }
    if (!settingsfile::write(m_storageKey, bytes.value())) {
        outcome.reason = whyUnwritable(settingsFolder());
        logToFile(QStringLiteral("[HistoryStore] Failed to save: ") + outcome.reason);
        qCWarning(lcHistory) << "History not saved:" << outcome.reason;
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

} // namespace dictra
