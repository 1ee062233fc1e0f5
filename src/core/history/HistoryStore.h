// SPDX-License-Identifier: MIT
#pragma once

#include "core/Clock.h"
#include "core/history/TranscriptionEntry.h"

#include <QObject>
#include <QTimer>

namespace dictra {

class HistoryWriter;

// The seven-day transcription history, newest first, kept as JSON in the preferences
// ("dictradesk_history"), and the figures derived from it. Used on the main thread; the
// writes run on a thread of their own (HistoryWriter), newest list first, and whatever is
// still queued is written when the store is destroyed.
//
// A write that fails keeps every entry in memory, is retried with the next change and after
// kRetryIntervalMs, and is reported once through saveFailed() until a write succeeds again.
class HistoryStore final : public QObject {
    Q_OBJECT

public:
    struct DayGroup {
        QString date;                      // "Today", "Yesterday" or "dddd, MMM d"
        QList<TranscriptionEntry> entries; // newest first
    };

    static constexpr int kRetryIntervalMs = 30000;
    // Entries dated later than this after now are taken for damaged (a clock far off when they
    // were made): they would otherwise never expire and sort above today.
    static constexpr qint64 kFutureToleranceSecs = 10 * 60;

    // Loads the stored history, then removes entries older than maxAgeDays.
    explicit HistoryStore(QObject* parent = nullptr);
    HistoryStore(const Clock& clock, QString storageKey = QStringLiteral("dictradesk_history"), int maxAgeDays = 7,
                 QObject* parent = nullptr);
    ~HistoryStore() override;

    const QList<TranscriptionEntry>& entries() const { return m_entries; }
    const QString& storageKey() const { return m_storageKey; }
    int maxAgeDays() const { return m_maxAgeDays; }

    void addEntry(const QString& text, std::optional<double> duration = std::nullopt,
                  std::optional<QString> model = std::nullopt);
    // Removes one entry: the first that equals `entry` in every field (two entries may share an id).
    void deleteEntry(const TranscriptionEntry& entry);

    // Waits until every change so far has been written (or has failed) and delivers the outcome
    // signals. Blocks: for shutdown and tests only.
    void flush();

    // Figures; computed afresh from entries() on every call, on local calendar days.
    int todayEntryCount() const;
    int todayWordCount() const;
    int totalWords() const;
    int weekWordCount() const;
    QString formattedTimeSaved() const;
    int currentStreak() const;
    QList<DayGroup> entriesGroupedByDate() const;

    static QString formatTimeSaved(int totalWords);

signals:
    void entriesChanged();
    // The history could not be written; `message` is a sentence for the user. Emitted once per
    // run of failures (again only after a write has succeeded in between).
    void saveFailed(const QString& message);

private:
    void load();
    void save();
    void cleanOldEntries();
    void keepUnreadableValue(const QByteArray& bytes);
    void onWriteFinished(bool ok, const QString& reason);

    const Clock& m_clock;
    QString m_storageKey;
    int m_maxAgeDays;
    QList<TranscriptionEntry> m_entries;
    HistoryWriter* m_writer = nullptr;
    QTimer m_retry;
    bool m_failing = false;
};

} // namespace dictra
