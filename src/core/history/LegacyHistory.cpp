// SPDX-License-Identifier: MIT
#include "core/history/LegacyHistory.h"

#include "core/DebugLog.h"
#include "core/LogCategories.h"
#include "core/history/HistoryBackup.h"
#include "core/settings/file/SettingsFile.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

namespace dictra {

namespace {

// The text after "key=" in the settings file, as written there (with its continuation lines).
QByteArray rawLineOf(const QString& key)
{
    QFile file(settingsfile::path());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // With the equals sign in the prefix, a longer key that merely begins with this one does not
    // match.
    const QByteArray prefix = key.toUtf8() + '=';
    QByteArray value;
    bool inside = false;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        // Both line ending characters go first; otherwise a carriage return would hide the
        // backslash that marks a continued line.
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        // The key is looked for only outside a value; once inside, each line belongs to it
        // whatever it starts with.
        if (!inside && !line.startsWith(prefix))
            continue;
        if (!inside)
            line = line.mid(prefix.size());
        // A closing backslash joins the next line: "key=ab\" followed by "cd" gives "abcd".
        inside = line.endsWith('\\');
        value += inside ? line.chopped(1) : line;
        if (!inside)
            return value;
    }
    // Reached when the key was not found, giving an empty result, or when the file ends on a
    // continued line, giving what was gathered.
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
    // The raw line was not to be had, so the commas are put back; quotes already lost stay lost.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(',')).toUtf8();
    // The last resort for other types is Qt's binary serialization, which is not text but still
    // holds the value.
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << value;
    return bytes;
}

} // namespace

namespace legacyhistory {

// The bytes are filled in before the first check that can fail, so a value that is present but not
// readable can still be passed to keepCopy(). An absent key returns with both flags false and no
// error.
LegacyHistory read(const QString& key, const QDateTime& latest)
{
    LegacyHistory result;
    const QVariant stored = settingsfile::read(key);
    if (!stored.isValid())
        return result;
    result.present = true;
    result.bytes = bytesOf(key, stored);
    if (stored.typeId() != QMetaType::QByteArray && stored.typeId() != QMetaType::QString) {
        result.error = QStringLiteral("the stored value is a %1, not the history")
                           .arg(QString::fromLatin1(stored.metaType().name()));
        return result;
    }
    historyjson::DecodeResult decoded = historyjson::decode(result.bytes, latest);
    if (!decoded.ok) {
        result.error = decoded.error;
        return result;
    }
    // Damaged entries do not make the value unreadable: an array with nothing usable in it still
    // ends here, with no entries and its descriptions in skipped.
    result.readable = true;
    result.entries = std::move(decoded.entries);
    result.skipped = std::move(decoded.skipped);
    return result;
}

bool keepCopy(const QString& key, const QByteArray& bytes, const QDateTime& now)
{
    const QString folder = QFileInfo(settingsfile::path()).absolutePath();
    // The Z is a literal in the pattern, so the conversion to UTC has to come first. 14:07:09.042
    // UTC on 5 March 2024 becomes 20240305T140709042Z.
    const QString stamp = now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'"));
    const auto kept = historybackup::keep(folder, key + QStringLiteral(".corrupt-"), stamp, bytes);
    if (!kept) {
        qCInfo(lcHistory).noquote() << QStringLiteral("[HistoryStore] Could not keep the unreadable history: ") +
                                           kept.error().description + QStringLiteral("; it is left in place");
        return false;
    }
    qCInfo(lcHistory).noquote() << ((kept.value().earlier
                                         ? QStringLiteral("[HistoryStore] The unreadable history is already kept in ")
                                         : QStringLiteral("[HistoryStore] Kept the unreadable history in ")) +
                                    kept.value().path);
    return true;
}

} // namespace legacyhistory
} // namespace dictra
