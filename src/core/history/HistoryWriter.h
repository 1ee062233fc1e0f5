// SPDX-License-Identifier: MIT
#pragma once

#include "core/history/TranscriptionEntry.h"

#include <QObject>
#include <condition_variable>
#include <mutex>
#include <optional>

class QThread;

namespace dictra {

// Writes the history to the preferences on a thread of its own, so that encoding and rewriting
// the settings file never hold up the main thread. Requests coalesce: while one write runs, later
// lists replace each other and only the newest is written next. Each write is atomic (the
// preference store replaces its file in one rename).
//
// A stored value that could not be read may be handed over with keepAsideFirst(): no write
// replaces it before a copy of it is kept beside the settings.
class HistoryWriter final : public QObject {
    Q_OBJECT

public:
    explicit HistoryWriter(QString storageKey, QObject* parent = nullptr);
    // Writes what is still queued, then stops the thread.
    ~HistoryWriter() override;

    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;

    // Queues the list for writing and returns at once.
    void submit(QList<TranscriptionEntry> entries);
    void keepAsideFirst(QByteArray unreadable, QString backupStamp);
    // Blocks until every list submitted so far has been written or has failed. For shutdown and tests.
    void flush();

signals:
    // After each write, from the writer's thread. `reason` says why it failed, for the user.
    void finished(bool ok, const QString& reason);

private:
    struct Unreadable {
        QByteArray bytes;
        QString stamp;
    };
    struct Outcome {
        bool ok = false;
        bool keptAside = false;
        QString reason;
    };

    void run();
    Outcome write(const QList<TranscriptionEntry>& entries, const std::optional<Unreadable>& unreadable) const;

    const QString m_storageKey;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::optional<QList<TranscriptionEntry>> m_queued;
    std::optional<Unreadable> m_unreadable;
    bool m_busy = false;
    bool m_stopping = false;
    QThread* m_thread = nullptr;
};

} // namespace dictra
