// SPDX-License-Identifier: MIT
#include "DictationFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QUuid>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace dictra {

// Ties a dictation's files together by their names alone, so no index has to agree with the
// folder. A path builder swaps the recording's suffix for another; reading goes the other way,
// through one regular expression that splits a name into stem, seconds and suffix. Both directions
// must stay in step: a suffix that is built but not matched is missed by the folder scan that the
// deletions start from. Files are then unlinked one by one.
Q_LOGGING_CATEGORY(lcDictationFiles, "dictra.files")

namespace {

const QString kRecordingSuffix = QStringLiteral(".wav");

// "<UUID>_<seconds>" and the rest of the name, which tells the kind.
const QRegularExpression& namePattern()
{
    // Group 1 is the stem, 2 the seconds, 3 the suffix; the callers rely on these numbers. Case
    // matters: the UUID is upper-case and a temporary's eight digits are lower-case, just as the
    // builders write them.
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}_([0-9]{1,12}))"
                       "(\\.wav|\\.m4a|\\.m4a\\.part|\\.m4a\\.[0-9a-f]{8}\\.tmp|\\.seg[0-9]{1,6}\\.m4a)$"));
    return pattern;
}

// The recording's path without its ".wav" (a name without it is taken whole).
QString stem(const QString& recording)
{
    return recording.endsWith(kRecordingSuffix) ? recording.chopped(kRecordingSuffix.size()) : recording;
}

} // namespace

QString DictationFiles::newRecordingPath(const QString& folder)
{
    return folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('_') +
           QString::number(QDateTime::currentSecsSinceEpoch()) + kRecordingSuffix;
}

QString DictationFiles::twinPath(const QString& recording)
{
    return stem(recording) + QStringLiteral(".m4a.part");
}

QString DictationFiles::compressedPath(const QString& recording)
{
    return stem(recording) + QStringLiteral(".m4a");
}

QString DictationFiles::temporaryPath(const QString& recording)
{
    // Id128 gives the UUID as bare lower-case hex digits, so its first eight fit the pattern, as
    // in ".m4a.3fa0c21b.tmp".
    return compressedPath(recording) + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::Id128).left(8) +
           QStringLiteral(".tmp");
}

QString DictationFiles::segmentPath(const QString& recording, int index)
{
    // The pattern takes an index of one to six digits; kindOf() would not know a longer or
    // negative one.
    return stem(recording) + QStringLiteral(".seg") + QString::number(index) + QStringLiteral(".m4a");
}

std::optional<DictationFiles::Kind> DictationFiles::kindOf(const QString& fileName)
{
    const QRegularExpressionMatch match = namePattern().match(fileName);
    if (!match.hasMatch())
        return std::nullopt;
    const QString rest = match.captured(3);
    if (rest == kRecordingSuffix)
        return Kind::recording;
    if (rest == QStringLiteral(".m4a"))
        return Kind::compressed;
    if (rest == QStringLiteral(".m4a.part"))
        return Kind::twin;
    if (rest.startsWith(QStringLiteral(".seg")))
        return Kind::segment;
    // The pattern admits five forms of suffix and four are handled above, which leaves ".tmp". A
    // form added to the pattern needs its own test here.
    return Kind::temporary;
}

QString DictationFiles::recordingOf(const QString& path)
{
    const QFileInfo info(path);
    const QRegularExpressionMatch match = namePattern().match(info.fileName());
    if (!match.hasMatch())
        return {};
    return info.path() + QLatin1Char('/') + match.captured(1) + kRecordingSuffix;
}

bool DictationFiles::isUnfinishedEncoding(const QString& fileName)
{
    const auto kind = kindOf(fileName);
    return kind == Kind::twin || kind == Kind::temporary;
}

QString DictationFiles::audioFileOf(const QString& recording)
{
    if (QFileInfo::exists(recording))
        return recording;
    const QString compressed = compressedPath(recording);
    return QFileInfo::exists(compressed) ? compressed : QString();
}

std::optional<qint64> DictationFiles::recordedAtSecs(const QString& recording)
{
    const QRegularExpressionMatch match = namePattern().match(QFileInfo(recording).fileName());
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(2).toLongLong();
}

QStringList DictationFiles::filesOf(const QString& recording)
{
    const QFileInfo info(recording);
    const QString base = QFileInfo(stem(recording)).fileName();
    QStringList found;
    // QDir::System also lists links whose target is gone, which would otherwise stay behind. The
    // glob lets through names such as "<stem>.txt" too; the test in the loop drops them.
    const QStringList names =
        QDir(info.path())
            .entryList({base + QStringLiteral(".*")}, QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        const QString path = info.path() + QLatin1Char('/') + name;
        if (kindOf(name) && recordingOf(path) == recordingOf(recording))
            found.append(path);
    }
    return found;
}

bool DictationFiles::removeFile(const QString& path)
{
    // unlink() never follows a link: the link goes, whatever it points to stays.
    if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
        return true;
    qCWarning(lcDictationFiles) << "Could not remove" << path << ":" << std::strerror(errno);
    return false;
}

void DictationFiles::removeEncodedCopies(const QString& recording)
{
    const QString own = QFileInfo(recording).absoluteFilePath();
    for (const QString& path : filesOf(recording)) {
        if (QFileInfo(path).absoluteFilePath() != own)
            removeFile(path);
    }
    // The scan finds nothing for a recording whose name does not fit the pattern; these two paths
    // are derived from it and go even then. If the loop already took them, removeFile() counts a
    // missing file as success.
    removeFile(twinPath(recording));
    removeFile(compressedPath(recording));
}

void DictationFiles::removeAll(const QString& recording)
{
    removeEncodedCopies(recording);
    removeFile(recording);
}

} // namespace dictra
