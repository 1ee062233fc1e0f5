#pragma once

#include "core/Clock.h"
#include "core/history/TranscriptionEntry.h"

#include <QObject>

namespace dictra {

// The seven-day transcription history, newest first, kept as JSON in the preferences
// ("dictradesk_history"), and the figures derived from it. Main thread only.
class HistoryStore final : public QObject {
    Q_OBJECT

public:
    struct DayGroup {
        QString date;                      // "Today", "Yesterday" or "dddd, MMM d"
        QList<TranscriptionEntry> entries; // newest first
    };

    // Loads the stored history, then removes entries older than maxAgeDays.
    explicit HistoryStore(QObject* parent = nullptr);
    HistoryStore(const Clock& clock, QString storageKey = QStringLiteral("dictradesk_history"), int maxAgeDays = 7,
                 QObject* parent = nullptr);

    const QList<TranscriptionEntry>& entries() const { return m_entries; }
    const QString& storageKey() const { return m_storageKey; }
    int maxAgeDays() const { return m_maxAgeDays; }

    void addEntry(const QString& text, std::optional<double> duration = std::nullopt);
    void deleteEntry(const TranscriptionEntry& entry);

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

private:
    void load();
    void save();
    void cleanOldEntries();
    void keepUnreadableValue(const QByteArray& bytes);

    const Clock& m_clock;
    QString m_storageKey;
    int m_maxAgeDays;
    QList<TranscriptionEntry> m_entries;
    // Unreadable stored bytes that could not yet be copied aside; while set, nothing overwrites them.
    std::optional<QByteArray> m_pendingBackup;
};

} // namespace dictra
