// SPDX-License-Identifier: MIT
#pragma once

#include "core/history/HistoryDatabase.h"
#include "core/history/HistoryStore.h"
#include "core/history/TranscriptionEntry.h"
#include "fakes/StoredPreferences.h"
#include "fakes/TestSupport.h"

#include <QStringList>
#include <ctime>

namespace dictra::test {

// Log lines without their "[time] " prefix.
inline QStringList logMessages()
{
    QStringList messages;
    for (const QString& line : debugLogLines()) {
        const qsizetype end = line.indexOf(QStringLiteral("] "));
        messages << (end < 0 ? line : line.mid(end + 2));
    }
    return messages;
}

inline QByteArray storedHistory()
{
    return prefs::readData(QString::fromLatin1(prefs::kHistory)).value_or(QByteArray());
}

inline void storeHistory(const QList<TranscriptionEntry>& entries)
{
    prefs::writeData(QString::fromLatin1(prefs::kHistory), historyjson::encode(entries).value());
}

// What the database holds, read as a later start would (a connection of its own).
inline QList<TranscriptionEntry> storedEntries(const QString& path = HistoryStore::defaultDatabasePath())
{
    HistoryDatabase database(path, true);
    if (!database.open())
        return {};
    auto entries = database.entries();
    return entries ? entries.value() : QList<TranscriptionEntry>();
}

inline DailyTotals storedTotals(const QString& path = HistoryStore::defaultDatabasePath())
{
    HistoryDatabase database(path, true);
    if (!database.open())
        return {};
    auto totals = database.totals();
    return totals ? totals.value() : DailyTotals();
}

inline TranscriptionEntry entryAt(const QDateTime& time, const QString& text = QStringLiteral("one two"))
{
    return TranscriptionEntry::make(text, time);
}

// The figures are on local calendar days: every test of this folder runs in Berlin time (with its
// daylight-saving changes) and an English locale, fixed before anything reads either.
struct FixedZoneAndLocale {
    FixedZoneAndLocale()
    {
        qputenv("TZ", "Europe/Berlin");
        qputenv("LC_ALL", "en_US.UTF-8");
        qputenv("LANG", "en_US.UTF-8");
        ::tzset();
    }
};

} // namespace dictra::test
