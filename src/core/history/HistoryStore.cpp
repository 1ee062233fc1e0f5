// SPDX-License-Identifier: MIT
#include "core/history/HistoryStore.h"

#include "core/DebugLog.h"
#include "core/history/HistoryBackup.h"
#include "core/history/HistoryWriter.h"
#include "core/settings/file/SettingsFile.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QTextBoundaryFinder>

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

// The text after "key=" in the settings file, as written there (with its continuation lines).
QByteArray rawLineOf(const QString& key)
{
    QFile file(settingsfile::path());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray prefix = key.toUtf8() + '=';
    QByteArray value;
    bool inside = false;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (!inside && !line.startsWith(prefix))
            continue;
        if (!inside)
            line = line.mid(prefix.size());
        inside = line.endsWith('\\');
        value += inside ? line.chopped(1) : line;
        if (!inside)
            return value;
    }
    return value;
}

// The bytes to keep of a stored value: data as it is, a text as UTF-8, and anything the INI
// format turned into another type (a hand-edited JSON array becomes a list split at its commas,
// its quotes gone) as written in the settings file.
QByteArray bytesOf(const QString& key, const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        return value.toByteArray();
    case QMetaType::QString:
        return value.toString().toUtf8();
    default:
        break;
    }
    if (QByteArray raw = rawLineOf(key); !raw.isEmpty())
        return raw;
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(',')).toUtf8();
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << value;
    return bytes;
}

} // namespace

HistoryStore::HistoryStore(QObject* parent)
    : HistoryStore(SystemClock::instance(), QStringLiteral("dictradesk_history"), 7, parent)
{}

HistoryStore::HistoryStore(const Clock& clock, QString storageKey, int maxAgeDays, QObject* parent)
    : QObject(parent), m_clock(clock), m_storageKey(std::move(storageKey)), m_maxAgeDays(maxAgeDays),
      m_writer(new HistoryWriter(m_storageKey, this))
{
    connect(m_writer, &HistoryWriter::finished, this, &HistoryStore::onWriteFinished);
    m_retry.setSingleShot(true);
    m_retry.setInterval(kRetryIntervalMs);
    connect(&m_retry, &QTimer::timeout, this, &HistoryStore::save);
    load();
    cleanOldEntries();
}

HistoryStore::~HistoryStore()
{
    // The writer's destructor writes what is still queued.
    m_retry.stop();
}

void HistoryStore::addEntry(const QString& text, std::optional<double> duration, std::optional<QString> model)
{
    m_entries.prepend(TranscriptionEntry::make(text, m_clock.now(), duration, std::move(model)));
    emit entriesChanged();
    // Logged before the write is queued, so that a failed save's line always follows it.
    logToFile(QStringLiteral("[HistoryStore] Added entry: ") + firstCharacters(text, kLoggedCharacters) +
              QStringLiteral("..."));
    save();
}

void HistoryStore::deleteEntry(const TranscriptionEntry& entry)
{
    const qsizetype index = m_entries.indexOf(entry);
    if (index >= 0) {
        m_entries.removeAt(index);
        emit entriesChanged();
    }
    save();
}

void HistoryStore::flush()
{
    m_writer->flush();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void HistoryStore::load()
{
    const QVariant stored = settingsfile::read(m_storageKey);
    if (!stored.isValid())
        return;
    const QByteArray bytes = bytesOf(m_storageKey, stored);
    const bool isData = stored.typeId() == QMetaType::QByteArray;
    if (!isData && stored.typeId() != QMetaType::QString) {
        logToFile(QStringLiteral("[HistoryStore] Failed to load: the stored value is a %1, not the history")
                      .arg(QString::fromLatin1(stored.metaType().name())));
        keepUnreadableValue(bytes);
        return;
    }
    historyjson::DecodeResult decoded = historyjson::decode(bytes, m_clock.now().addSecs(kFutureToleranceSecs));
    if (!decoded.ok) {
        logToFile(QStringLiteral("[HistoryStore] Failed to load: ") + decoded.error);
        // A text under the key is nobody's history format, but it may be someone's data.
        keepUnreadableValue(bytes);
        return;
    }
    for (const QString& skipped : std::as_const(decoded.skipped))
        logToFile(QStringLiteral("[HistoryStore] Skipped an unreadable entry: ") + skipped);
    // The next save leaves out what was skipped, and a text is rewritten as data.
    if (!decoded.skipped.isEmpty() || !isData)
        keepUnreadableValue(bytes);
    m_entries = std::move(decoded.entries);
    emit entriesChanged();
}

void HistoryStore::keepUnreadableValue(const QByteArray& bytes)
{
    // The next save replaces the stored value; the unreadable bytes go to a file beside the
    // settings first (once: a copy already holding them is enough).
    const QString folder = QFileInfo(settingsfile::path()).absolutePath();
    const QString stamp = m_clock.now().toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'"));
    const auto kept = historybackup::keep(folder, m_storageKey + QStringLiteral(".corrupt-"), stamp, bytes);
    if (!kept) {
        logToFile(QStringLiteral("[HistoryStore] Could not keep the unreadable history: ") + kept.error().description +
                  QStringLiteral("; it is left in place"));
        m_writer->keepAsideFirst(bytes, stamp);
        return;
    }
    logToFile((kept.value().earlier ? QStringLiteral("[HistoryStore] The unreadable history is already kept in ")
                                    : QStringLiteral("[HistoryStore] Kept the unreadable history in ")) +
              kept.value().path);
}

void HistoryStore::save()
{
    m_writer->submit(m_entries);
}

void HistoryStore::onWriteFinished(bool ok, const QString& reason)
{
    if (ok) {
        if (m_failing)
            logToFile(QStringLiteral("[HistoryStore] Saved again after a failure"));
        m_failing = false;
        m_retry.stop();
        return;
    }
    if (!m_retry.isActive())
        m_retry.start();
    if (m_failing)
        return;
    m_failing = true;
    emit saveFailed(tr("The history could not be saved: %1. New entries are kept until it can be.").arg(reason));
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
