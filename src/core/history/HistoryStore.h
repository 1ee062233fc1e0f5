// SPDX-License-Identifier: MIT
#pragma once

#include "core/Clock.h"
#include "core/history/DailyTotals.h"
#include "core/history/HistoryExport.h"
#include "core/history/TranscriptionEntry.h"

#include <QObject>
#include <QTimer>
#include <array>

namespace dictra {

class HistoryWorker;

// The transcription history, newest first, and the figures derived from it. The entries live in
// a SQLite database in the data folder ("DictraDesk/history.sqlite3"), the figures in its daily
// totals, which outlast the entries: retention (historyRetentionDays, 0 keeps everything) and
// "don't keep a history" (keepHistory) remove entries, never totals.
//
// Used on the main thread. At construction the store opens the database on its worker thread and
// waits for it (the preference history of earlier versions is moved in there once); from then
// on every change is applied in memory at once and written by the worker, and searches run there.
// A write that fails keeps every entry in memory, is retried with the next change and after
// kRetryIntervalMs, and is reported once through saveFailed() until a write succeeds again. A
// database that cannot be used leaves the store in memory for the run, with the preference
// history shown as it was; problem() says why.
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

    // How long entries are kept: days (one of kRetentionChoices, 0 keeps every entry), and
    // whether entries are kept at all. The application hands the store the user's settings.
    static constexpr int kDefaultRetentionDays = 7;
    static constexpr std::array<int, 5> kRetentionChoices = {7, 30, 90, 365, 0};
    struct Retention {
        int days = kDefaultRetentionDays;
        bool keep = true;
    };
    // A number of days that is no choice means the default.
    static int normalizedRetentionDays(int days);

    explicit HistoryStore(QObject* parent = nullptr);
    HistoryStore(const Clock& clock, QString databasePath = defaultDatabasePath(), QObject* parent = nullptr);
    HistoryStore(const Clock& clock, QString databasePath, Retention retention, QObject* parent = nullptr);
    ~HistoryStore() override;

    // "<data folder>/DictraDesk/history.sqlite3".
    static QString defaultDatabasePath();
    // The preference that held the history before the database.
    static QString legacyKey();

    // Every kept entry, newest first.
    const QList<TranscriptionEntry>& entries() const { return m_entries; }
    // The database takes the changes (false: this run keeps them in memory only).
    bool isStored() const { return m_stored; }
    // Why the history is not kept as it should be; empty when all is well.
    const QString& problem() const { return m_problem; }
    const QString& databasePath() const { return m_databasePath; }

    // originalText: the transcript, when the text to keep was changed from it (else empty);
    // style: the clean-up style the text was written in (empty: none).
    void addEntry(const QString& text, std::optional<double> duration = std::nullopt,
                  std::optional<QString> model = std::nullopt, const QString& originalText = {},
                  const QString& style = {});
    // An edit: its result (text), the instruction as said and the selected text (empty when none).
    void addEditEntry(const QString& result, const QString& instruction, const QString& selection,
                      std::optional<double> duration = std::nullopt, std::optional<QString> model = std::nullopt);
    // Removes one entry: the first that equals `entry` in every field (two entries may share an id).
    void deleteEntry(const TranscriptionEntry& entry);

    // Retention: 0 keeps every entry; `keep` false writes no entry (the totals are still counted).
    int retentionDays() const { return m_retentionDays; }
    bool keepsHistory() const { return m_keep; }
    // How many of the kept entries these settings would delete now (to ask before lowering).
    int entriesRemovedBy(int retentionDays, bool keep) const;
    // Applies the retention and deletes what it no longer keeps; retentionChanged() tells a change.
    void setRetention(int retentionDays, bool keep);

    // Search over every kept entry: the entries holding each typed word (as a word or the start of
    // one). Runs on the worker; shownEntries() follows when searchFinished() arrives. An empty
    // text shows every entry again at once.
    void search(const QString& typed);
    const QString& searchText() const { return m_searchText; }
    // The entries the history tab shows: the search's result, or every entry.
    const QList<TranscriptionEntry>& shownEntries() const { return m_searchText.isEmpty() ? m_entries : m_found; }
    // Writes the shown entries to `path` on the worker; exportFinished() reports.
    void exportShown(historyexport::Format format, const QString& path);

    // Waits until every change so far has been written (or has failed) and delivers the outcome
    // signals. Blocks: for shutdown and tests only.
    void flush();

    // Figures from the daily totals (they survive retention), on local calendar days.
    const DailyTotals& dailyTotals() const { return m_totals; }
    int todayEntryCount() const;
    int todayWordCount() const;
    int totalWords() const;
    int totalTranscriptions() const;
    // The words of the last seven days, today included.
    int weekWordCount() const;
    QString formattedTimeSaved() const;
    int currentStreak() const;
    // The local calendar day of the store's clock.
    QDate today() const { return m_clock.now().toLocalTime().date(); }
    QList<DayGroup> entriesGroupedByDate() const { return groupedByDate(m_entries); }
    QList<DayGroup> groupedByDate(const QList<TranscriptionEntry>& entries) const;

    static QString formatTimeSaved(int totalWords);

signals:
    void entriesChanged();
    // shownEntries() changed: a search result arrived, or the search was cleared.
    void shownEntriesChanged();
    // The history could not be written; `message` is a sentence for the user. Emitted once per
    // run of failures (again only after a write has succeeded in between).
    void saveFailed(const QString& message);
    void exportFinished(bool ok, const QString& message);
    // The retention in force changed (setRetention); the settings keep it.
    void retentionChanged(int retentionDays, bool keep);

private:
    void onWriteFinished(bool ok, const QString& reason);
    void onSearchFinished(quint64 generation, const QList<QUuid>& found, const QString& error);
    QDateTime cutoffFor(int retentionDays) const;
    void countIn(const TranscriptionEntry& entry, int sign);
    void add(const TranscriptionEntry& entry);
    void searchAgain();

    const Clock& m_clock;
    QString m_databasePath;
    int m_retentionDays = kDefaultRetentionDays;
    bool m_keep = true;
    QList<TranscriptionEntry> m_entries;
    DailyTotals m_totals;
    HistoryWorker* m_worker = nullptr;
    bool m_stored = false;
    QString m_problem;
    QTimer m_retry;
    bool m_failing = false;
    QString m_searchText;
    QList<TranscriptionEntry> m_found;
    quint64 m_searchGeneration = 0;
};

} // namespace dictra
