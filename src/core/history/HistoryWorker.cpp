// SPDX-License-Identifier: MIT
#include "core/history/HistoryWorker.h"

#include "core/DebugLog.h"
#include "core/LogCategories.h"
#include "core/history/HistoryDatabase.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QThread>

namespace dictra {

// Runs database work and exports on a thread of its own, so callers do not wait for the disk,
// apart from open and flush, which block. Callers leave requests in members guarded by m_mutex and
// signal m_wake; run takes them one at a time, an open first, then changes, the search and
// exports. It answers through signals, or through m_idle for callers that wait. open has to come
// before any change, because queue drops changes while m_stored is false.
HistoryWorker::HistoryWorker(QString databasePath, QObject* parent) : QObject(parent), m_path(std::move(databasePath))
{
    m_thread = QThread::create([this] { run(); });
    m_thread->setObjectName(QStringLiteral("dictra-history"));
    m_thread->start();
}

HistoryWorker::~HistoryWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    // run still uses the members, so the thread must end before they go. It first finishes the
    // waiting work, except changes blocked by a failed write.
    m_thread->wait();
    delete m_thread;
}

HistoryOpenOutcome HistoryWorker::open(const HistoryOpenRequest& request)
{
    std::unique_lock lock(m_mutex);
    m_openRequest = request;
    m_wake.notify_all();
    m_idle.wait(lock, [this] { return m_openOutcome.has_value(); });
    HistoryOpenOutcome outcome = std::move(*m_openOutcome);
    m_openOutcome.reset();
    m_stored = outcome.stored;
    return outcome;
}

void HistoryWorker::queue(Change change)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_stored)
            return; // no database this run: the store keeps its entries in memory
        m_changes.push_back(std::move(change));
        // A new change also frees a blocked queue: if A failed and B is added, A is tried again
        // first and B follows, so the order is kept.
        m_blocked = false;
    }
    m_wake.notify_all();
}

void HistoryWorker::add(const TranscriptionEntry& entry, bool keep)
{
    queue([entry, keep](HistoryDatabase& db) { return db.add(entry, keep); });
}

void HistoryWorker::remove(const TranscriptionEntry& entry)
{
    queue([entry](HistoryDatabase& db) { return db.remove(entry); });
}

void HistoryWorker::removeOlderThan(const QDateTime& cutoff)
{
    // A queued change answers with a bool, so the count of removed entries is dropped and only an
    // error is passed on.
    queue([cutoff](HistoryDatabase& db) -> DbResult<bool> {
        const DbResult<int> removed = db.removeOlderThan(cutoff);
        if (!removed)
            return unexpected(removed.error());
        return true;
    });
}

void HistoryWorker::retry()
{
    {
        std::lock_guard lock(m_mutex);
        m_blocked = false;
    }
    m_wake.notify_all();
}

void HistoryWorker::search(quint64 generation, const QString& typed)
{
    {
        std::lock_guard lock(m_mutex);
        // There is one place for a search: a newer text replaces one that has not started.
        m_search = Search{generation, typed};
    }
    m_wake.notify_all();
}

void HistoryWorker::exportTo(const QList<TranscriptionEntry>& entries, historyexport::Format format,
                             const QString& path)
{
    {
        std::lock_guard lock(m_mutex);
        m_exports.push_back(Export{entries, format, path});
    }
    m_wake.notify_all();
}

void HistoryWorker::flush()
{
    std::unique_lock lock(m_mutex);
    // m_busy covers a job that has left its queue but still runs. A blocked change is not work, so
    // a failed write ends the wait instead of hanging it.
    m_idle.wait(lock, [this] { return !hasWork() && !m_busy; });
}

bool HistoryWorker::hasWork() const
{
    // Reads the shared members, so m_mutex must be held by the caller.
    return m_openRequest || (!m_changes.empty() && !m_blocked) || m_search || !m_exports.empty();
}

QString HistoryWorker::reasonFor(const HistoryDbError& error) const
{
    // SQLite's words ("database or disk is full") name no cause; a probe of the folder does.
    if (error.kind != HistoryDbError::Kind::locked) {
        if (const QString why = historyopening::whyUnwritable(QFileInfo(m_path).absolutePath()); !why.isEmpty())
            return why;
    }
    return error.description;
}

void HistoryWorker::run()
{
    // The connection lives and dies on this thread.
    HistoryDatabase database(m_path);
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || hasWork(); });
        if (m_openRequest) {
            const HistoryOpenRequest request = *m_openRequest;
            m_openRequest.reset();
            lock.unlock();
            HistoryOpenOutcome outcome = historyopening::open(database, request);
            lock.lock();
            m_openOutcome = std::move(outcome);
            m_idle.notify_all();
            continue;
        }
        if (!m_changes.empty() && !m_blocked) {
            // Copied and left at the front until it succeeds, so a failure does not lose it. Other
            // threads only append, so the pop below removes this same change.
            const Change change = m_changes.front();
            m_busy = true;
            lock.unlock();
            const DbResult<bool> done = change(database);
            const QString reason = done ? QString() : reasonFor(done.error());
            if (!done) {
                qCInfo(lcHistory).noquote() << QStringLiteral("[HistoryStore] Failed to save: ") + reason;
                qCWarning(lcHistory) << "History not saved:" << reason;
            }
            lock.lock();
            m_busy = false;
            if (done)
                m_changes.pop_front();
            else
                m_blocked = true;
            // Emitted under the lock, so the signal is posted before flush can see the worker
            // idle.
            emit writeFinished(done.hasValue(), reason);
        } else if (m_search) {
            const Search search = *m_search;
            m_search.reset();
            m_busy = true;
            lock.unlock();
            const DbResult<QList<QUuid>> found = database.search(search.typed);
            lock.lock();
            m_busy = false;
            emit searchFinished(search.generation, found ? found.value() : QList<QUuid>(),
                                found ? QString() : found.error().description);
        } else if (!m_exports.empty()) {
            const Export job = std::move(m_exports.front());
            m_exports.pop_front();
            m_busy = true;
            lock.unlock();
            // The data goes to a temporary file that replaces the target only on commit, so a
            // failed write leaves an existing file as it was.
            QSaveFile file(job.path);
            const bool ok = file.open(QIODevice::WriteOnly) &&
                            file.write(historyexport::write(job.entries, job.format)) >= 0 && file.commit();
            const QString message = ok ? job.path : file.errorString();
            lock.lock();
            m_busy = false;
            emit exportFinished(ok, message);
        } else if (m_stopping) {
            return; // everything that could be written is
        }
        if (!hasWork() && !m_busy)
            m_idle.notify_all();
    }
}

} // namespace dictra
