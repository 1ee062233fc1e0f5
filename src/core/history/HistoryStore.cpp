// SPDX-License-Identifier: MIT
#include "core/history/HistoryStore.h"

#include "core/DebugLog.h"
#include "core/LogCategories.h"
#include "core/history/HistoryWorker.h"
#include "core/history/SearchWords.h"

#include <QCoreApplication>
#include <QSet>
#include <QStandardPaths>
#include <QTextBoundaryFinder>
#include <cmath>

namespace dictra {

namespace {

// Changes to the history land in memory first, are announced by a signal and then go to the worker
// for the database, so readers see them before they are written. The constructor fills entries and
// totals from the worker's blocking open; after that the worker's signals come from its own thread
// and are queued to onWriteFinished and onSearchFinished, so the members need no lock.
// shownEntries picks m_entries or m_found by whether m_searchText is empty, and changes to the
// entries keep both lists in step.
constexpr qsizetype kLoggedCharacters = 50;

// The first n characters as the user perceives them (grapheme clusters), not code units.
QString firstCharacters(const QString& text, qsizetype n)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    qsizetype end = 0;
    // toNextBoundary() gives -1 past the last boundary, so a text shorter than n comes back whole.
    // An "e" followed by a combining accent counts as one character.
    while (count < n) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
        ++count;
    }
    return text.left(end);
}

} // namespace

HistoryStore::HistoryStore(QObject* parent) : HistoryStore(SystemClock::instance(), defaultDatabasePath(), parent) {}

HistoryStore::HistoryStore(const Clock& clock, QString databasePath, QObject* parent)
    : HistoryStore(clock, std::move(databasePath), Retention{}, parent)
{}

int HistoryStore::normalizedRetentionDays(int days)
{
    return std::find(kRetentionChoices.begin(), kRetentionChoices.end(), days) != kRetentionChoices.end()
               ? days
               : kDefaultRetentionDays;
}

HistoryStore::HistoryStore(const Clock& clock, QString databasePath, Retention retention, QObject* parent)
    : QObject(parent), m_clock(clock), m_databasePath(std::move(databasePath)),
      m_retentionDays(normalizedRetentionDays(retention.days)), m_keep(retention.keep),
      m_worker(new HistoryWorker(m_databasePath, this))
{
    connect(m_worker, &HistoryWorker::writeFinished, this, &HistoryStore::onWriteFinished);
    connect(m_worker, &HistoryWorker::searchFinished, this, &HistoryStore::onSearchFinished);
    connect(m_worker, &HistoryWorker::exportFinished, this, &HistoryStore::exportFinished);
    m_retry.setSingleShot(true);
    m_retry.setInterval(kRetryIntervalMs);
    connect(&m_retry, &QTimer::timeout, m_worker, &HistoryWorker::retry);

    const QDateTime now = m_clock.now();
    // At 12:00:00 this is 12:10:00. With keeping off, the cutoff below is 12:10:01, so even an
    // entry dated exactly at the limit lies before it.
    const QDateTime latest = now.addSecs(kFutureToleranceSecs);
    // Keeping nothing removes whatever entries are still there (a setting changed by hand).
    const QDateTime cutoff = m_keep ? cutoffFor(m_retentionDays) : latest.addSecs(1);
    HistoryOpenOutcome opened = m_worker->open(HistoryOpenRequest{legacyKey(), now, cutoff, latest});
    m_stored = opened.stored;
    m_problem = std::move(opened.problem);
    m_entries = std::move(opened.entries);
    m_totals = std::move(opened.totals);
    if (!m_problem.isEmpty())
        qCInfo(lcHistory).noquote() << QStringLiteral("[HistoryStore] ") + m_problem;
}

HistoryStore::~HistoryStore()
{
    // The worker's destructor writes what is still queued.
    m_retry.stop();
}

QString HistoryStore::defaultDatabasePath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base + QStringLiteral("/DictraDesk/history.sqlite3");
}

QString HistoryStore::legacyKey()
{
    return QStringLiteral("dictradesk_history");
}

void HistoryStore::addEntry(const QString& text, std::optional<double> duration, std::optional<QString> model,
                            const QString& originalText, const QString& style)
{
    // An infinite value would swallow the day's audio sum in countIn, and no later addition could
    // bring it back.
    if (duration && !std::isfinite(*duration)) {
        qCInfo(lcHistory).noquote()
            << QStringLiteral("[HistoryStore] A duration of %1 is no duration; the entry has none").arg(*duration);
        duration.reset();
    }
    TranscriptionEntry entry = TranscriptionEntry::make(text, m_clock.now(), duration, std::move(model));
    if (originalText != text)
        entry.originalText = originalText;
    entry.style = style;
    add(entry);
}

void HistoryStore::addEditEntry(const QString& result, const QString& instruction, const QString& selection,
                                std::optional<double> duration, std::optional<QString> model)
{
    if (duration && !std::isfinite(*duration))
        duration.reset();
    TranscriptionEntry entry = TranscriptionEntry::make(result, m_clock.now(), duration, std::move(model));
    entry.kind = QString::fromLatin1(TranscriptionEntry::kEditKind);
    entry.instruction = instruction;
    entry.selection = selection;
    add(entry);
}

void HistoryStore::add(const TranscriptionEntry& entry)
{
    const QString& text = entry.text;
    // Counted even when entries are not kept, and before the signal, so that a slot reading the
    // totals already finds this entry in them.
    countIn(entry, 1);
    if (m_keep)
        m_entries.prepend(entry);
    emit entriesChanged();
    // Logged before the write is queued, so that a failed save's line always follows it.
    qCInfo(lcHistory).noquote() << QStringLiteral("[HistoryStore] Added entry: ") +
                                       firstCharacters(text, kLoggedCharacters) + QStringLiteral("...");
    m_worker->add(entry, m_keep);
    // Must follow the add: the worker takes waiting changes before a search, so the repeated
    // search can find the new entry.
    searchAgain();
}

void HistoryStore::deleteEntry(const TranscriptionEntry& given)
{
    const qsizetype index = m_entries.indexOf(given);
    if (index < 0)
        return;
    // `given` may be the list's own element: a copy outlives its removal.
    const TranscriptionEntry entry = given;
    m_entries.removeAt(index);
    // Deleting takes the entry out of the totals as well, unlike the removal by age in
    // setRetention.
    countIn(entry, -1);
    if (const qsizetype shown = m_found.indexOf(entry); shown >= 0)
        m_found.removeAt(shown);
    emit entriesChanged();
    m_worker->remove(entry);
}

// Adds (sign 1) or takes away (sign -1) one entry on its local day, creating the day if needed.
// Each figure stops at 0: taking 30 words from a day that holds 20 leaves 0. A missing or negative
// duration counts as 0 seconds, and an entry without a model goes under the empty name.
void HistoryStore::countIn(const TranscriptionEntry& entry, int sign)
{
    DayTotals& day = m_totals[entry.timestamp.toLocalTime().date()];
    day.transcriptions = std::max(0, day.transcriptions + sign);
    day.words = std::max<qint64>(0, day.words + qint64(sign) * entry.wordCount);
    const double seconds = sign * std::max(0.0, entry.duration.value_or(0.0));
    day.audioSeconds = std::max(0.0, day.audioSeconds + seconds);
    double& ofModel = day.audioSecondsByModel[entry.model.value_or(QString())];
    ofModel = std::max(0.0, ofModel + seconds);
}

QDateTime HistoryStore::cutoffFor(int retentionDays) const
{
    // The invalid time means that no entry is too old; code that compares with the cutoff has to
    // test for it first.
    if (retentionDays <= 0)
        return {};
    // Same clock time, that many calendar days earlier, in the local time zone (a daylight-saving
    // change in between makes a week 167 or 169 hours).
    const QDateTime now = m_clock.now().toLocalTime();
    const QDateTime cutoff = now.addDays(-retentionDays);
    return cutoff.isValid() ? cutoff : now;
}

int HistoryStore::entriesRemovedBy(int retentionDays, bool keep) const
{
    if (!keep)
        return int(m_entries.size());
    const QDateTime cutoff = cutoffFor(retentionDays);
    if (!cutoff.isValid())
        return 0;
    // The comparison is strict, as in setRetention: with 7 days at 09:00 on 10 March the cutoff is
    // 09:00 on 3 March, so an entry from 08:59 counts and one from 09:00 does not.
    return int(std::count_if(m_entries.cbegin(), m_entries.cend(),
                             [&cutoff](const TranscriptionEntry& entry) { return entry.timestamp < cutoff; }));
}

void HistoryStore::setRetention(int retentionDays, bool keep)
{
    const int days = normalizedRetentionDays(retentionDays);
    const bool changed = days != m_retentionDays || keep != m_keep;
    m_retentionDays = days;
    m_keep = keep;
    const QDateTime cutoff = cutoffFor(m_retentionDays);
    if (!keep || cutoff.isValid()) {
        auto beyond = [&](const TranscriptionEntry& entry) { return !keep || entry.timestamp < cutoff; };
        const qsizetype removed = m_entries.removeIf(beyond);
        // The same test runs over the search result, so that it cannot show an entry that
        // m_entries has lost. m_totals is left alone.
        m_found.removeIf(beyond);
        if (removed > 0) {
            qCInfo(lcHistory).noquote() << QStringLiteral("[HistoryStore] Cleaned %1 old entries").arg(removed);
            emit entriesChanged();
            m_worker->removeOlderThan(keep ? cutoff : QDateTime());
        }
    }
    // Reports the normalized number: a call with 45 tells listeners 7. A repeated call with the
    // same settings still removes what has aged since, but sends no signal here.
    if (changed)
        emit retentionChanged(days, keep);
}

void HistoryStore::search(const QString& typed)
{
    const QString text = typed.trimmed();
    // The same text again, even with other spaces around it, changes nothing; searchAgain has to
    // empty m_searchText to get past this.
    if (text == m_searchText)
        return;
    m_searchText = text;
    // Raised for searches answered in memory too, so a worker result still under way for an
    // earlier text is dropped in onSearchFinished.
    ++m_searchGeneration;
    if (text.isEmpty()) {
        m_found.clear();
        emit shownEntriesChanged();
        return;
    }
    if (historysearch::wordsOf(text).isEmpty()) {
        // Nothing searchable typed: every entry.
        m_found = m_entries;
        emit shownEntriesChanged();
        return;
    }
    if (!m_stored) {
        // No database this run: the few entries in memory are searched here.
        const QStringList words = historysearch::wordsOf(text);
        m_found.clear();
        for (const TranscriptionEntry& entry : std::as_const(m_entries)) {
            // Each word is looked for on its own and all must match. The list of words is not
            // empty here, so all_of cannot let every entry through by default.
            if (std::all_of(words.cbegin(), words.cend(),
                            [&](const QString& w) { return !historysearch::matchRanges(entry.text, {w}).isEmpty(); }))
                m_found.append(entry);
        }
        emit shownEntriesChanged();
        return;
    }
    m_worker->search(m_searchGeneration, text);
}

void HistoryStore::searchAgain()
{
    if (m_searchText.isEmpty())
        return;
    const QString text = m_searchText;
    m_searchText.clear();
    search(text);
}

void HistoryStore::onSearchFinished(quint64 generation, const QList<QUuid>& found, const QString& error)
{
    if (generation != m_searchGeneration)
        return; // a later search is on its way
    if (!error.isEmpty())
        qCInfo(lcHistory).noquote() << QStringLiteral("[HistoryStore] Search failed: ") + error;
    // The entries themselves are the ones in memory, in their order (newest first).
    const QSet<QUuid> ids(found.cbegin(), found.cend());
    // Going through m_entries leaves out entries deleted while the search ran and takes in each
    // one that shares an id. After an error the list of ids is empty and nothing is shown.
    m_found.clear();
    if (!ids.isEmpty()) {
        for (const TranscriptionEntry& entry : std::as_const(m_entries)) {
            if (ids.contains(entry.id))
                m_found.append(entry);
        }
    }
    emit shownEntriesChanged();
}

void HistoryStore::exportShown(historyexport::Format format, const QString& path)
{
    m_worker->exportTo(shownEntries(), format, path);
}

void HistoryStore::flush()
{
    m_worker->flush();
    // The worker's signals are waiting as queued calls to this object; they are delivered now
    // instead of at the next turn of the event loop.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void HistoryStore::onWriteFinished(bool ok, const QString& reason)
{
    if (ok) {
        if (m_failing)
            qCInfo(lcHistory).noquote() << QStringLiteral("[HistoryStore] Saved again after a failure");
        m_failing = false;
        m_retry.stop();
        return;
    }
    // A running timer is not restarted, so failing new entries cannot push the retry back:
    // failures at 0 s and 20 s still give a retry at 30 s.
    if (!m_retry.isActive())
        m_retry.start();
    if (m_failing)
        return;
    m_failing = true;
    emit saveFailed(tr("The history could not be saved: %1. New entries are kept until it can be.").arg(reason));
}

} // namespace dictra
