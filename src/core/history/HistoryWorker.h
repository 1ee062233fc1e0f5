// SPDX-License-Identifier: MIT
#pragma once

#include "core/history/HistoryDatabase.h"
#include "core/history/HistoryExport.h"
#include "core/history/HistoryOpening.h"

#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

class QThread;

namespace dictra {

// The history database's one thread: it opens the database and then runs, in order, the
// changes (each its own transaction), the latest search and the exports. A change that fails
// stays first in line and is tried again with the next change or retry(); nothing after it is
// written before it. Results come back as signals (queued to the receiver's thread).
class HistoryWorker final : public QObject {
    Q_OBJECT

public:
    explicit HistoryWorker(QString databasePath, QObject* parent = nullptr);
    // Writes what is queued (as far as the database takes it), then stops the thread.
    ~HistoryWorker() override;

    HistoryWorker(const HistoryWorker&) = delete;
    HistoryWorker& operator=(const HistoryWorker&) = delete;

    // Runs on the worker's thread and waits for it: once, at the store's start.
    HistoryOpenOutcome open(const HistoryOpenRequest& request);

    void add(const TranscriptionEntry& entry, bool keep);
    void remove(const TranscriptionEntry& entry);
    // Removes the entries older than cutoff (all when invalid).
    void removeOlderThan(const QDateTime& cutoff);
    void retry();
    // Replaces a search not yet started.
    void search(quint64 generation, const QString& typed);
    void exportTo(const QList<TranscriptionEntry>& entries, historyexport::Format format, const QString& path);

    // Blocks until everything queued so far has run. For shutdown and tests.
    void flush();

signals:
    void writeFinished(bool ok, const QString& reason);
    // The ids of the entries found.
    void searchFinished(quint64 generation, const QList<QUuid>& found, const QString& error);
    void exportFinished(bool ok, const QString& message);

private:
    using Change = std::function<DbResult<bool>(HistoryDatabase&)>;
    struct Search {
        quint64 generation = 0;
        QString typed;
    };
    struct Export {
        QList<TranscriptionEntry> entries;
        historyexport::Format format;
        QString path;
    };

    void queue(Change change);
    void run();
    bool hasWork() const;
    QString reasonFor(const HistoryDbError& error) const;

    const QString m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::optional<HistoryOpenRequest> m_openRequest;
    std::optional<HistoryOpenOutcome> m_openOutcome;
    bool m_stored = false;
    std::deque<Change> m_changes;
    bool m_blocked = false; // the first change failed; waiting for a retry
    std::optional<Search> m_search;
    std::deque<Export> m_exports;
    bool m_busy = false;
    bool m_stopping = false;
    QThread* m_thread = nullptr;
};

} // namespace dictra
