// SPDX-License-Identifier: MIT
// The recorder's files: where recordings go and what they are named, the M4A twin encoded while
// recording and the compression of a finished WAV file. AudioRecorder.cpp runs the capture.
#include "AudioRecorder.h"
#include "CodecModule.h"
#include "RecordingsFolder.h"
#include "core/DebugLog.h"
#include "core/LogCategories.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QUuid>
#include <cstdio>
#include <sys/stat.h>

namespace dictra {

Q_DECLARE_LOGGING_CATEGORY(lcRecorder)

namespace {

struct FileStamp {
    qint64 size = 0;
    qint64 modifiedNs = 0;
};

std::optional<FileStamp> stampOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileStamp{static_cast<qint64>(st.st_size),
                     static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

// A file's size in bytes; 0 when it cannot be read.
qint64 getFileSize(const QString& path)
{
    const auto stamp = stampOf(path);
    return stamp ? stamp->size : 0;
}

} // namespace

QString AudioRecorder::recordingsDirectory() const
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {};
    return base + QStringLiteral("/DictraDesk/recordings");
}

QString AudioRecorder::twinPathFor(const QString& wavPath)
{
    const QFileInfo info(wavPath);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".m4a.part");
}

Expected<QString, AudioRecorder::Failure> AudioRecorder::createRecordingPath()
{
    const auto folder = recordingsfolder::prepare(recordingsDirectory());
    if (!folder)
        return unexpected(Failure::platform(folder.error().description));
    const QString& dir = folder.value();
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('_') +
                         QString::number(QDateTime::currentSecsSinceEpoch()) + QStringLiteral(".wav");
    return dir + QLatin1Char('/') + name;
}

void AudioRecorder::removeOrphanedTwins(const QString& dir)
{
    const QStringList parts = QDir(dir).entryList({QStringLiteral("*.m4a.part")}, QDir::Files);
    std::lock_guard lock(m_twinsMutex);
    for (const QString& part : parts) {
        if (!recordingsfolder::isRecorderFileName(part))
            continue; // not ours
        const QString wav =
            dir + QLatin1Char('/') + part.chopped(int(sizeof(".m4a.part")) - 1) + QStringLiteral(".wav");
        if (!QFileInfo::exists(wav)) {
            QFile::remove(dir + QLatin1Char('/') + part);
            m_twins.remove(wav);
        }
    }
}

void AudioRecorder::finishStop(const QString& wavPath, const CaptureOutcome& result)
{
    const QString twinPath = twinPathFor(wavPath);
    if (!result.failure.isEmpty()) {
        // An empty recording is of no use to anyone; one with audio in it is kept.
        QFile::remove(twinPath);
        if (result.frames == 0)
            QFile::remove(wavPath);
        emit stopFailed(Failure::platform(result.failure));
        return;
    }
    const auto wavStamp = stampOf(wavPath);
    const auto twinStamp = stampOf(twinPath);
    if (result.twinComplete && wavStamp && twinStamp) {
        std::lock_guard lock(m_twinsMutex);
        m_twins.insert(wavPath, Twin{wavStamp->size, wavStamp->modifiedNs, twinStamp->size});
    } else {
        QFile::remove(twinPath);
    }
    emit stopped(wavPath, result.heardSpeech);
}

bool AudioRecorder::takeMatchingTwin(const QString& wavPath)
{
    std::lock_guard lock(m_twinsMutex);
    const auto it = m_twins.find(wavPath);
    if (it == m_twins.end())
        return false;
    const Twin twin = it.value();
    m_twins.erase(it);
    const auto wavStamp = stampOf(wavPath);
    const auto twinStamp = stampOf(twinPathFor(wavPath));
    return wavStamp && twinStamp && wavStamp->size == twin.wavSize && wavStamp->modifiedNs == twin.wavModifiedNs &&
           twinStamp->size == twin.twinSize;
}

Expected<QString, AudioRecorder::Failure> AudioRecorder::compressToM4A(const QString& wavPath)
{
    const QFileInfo info(wavPath);
    const QString m4aPath = info.path() + QLatin1Char('/') +
                            (info.suffix().isEmpty() ? info.fileName() : info.completeBaseName()) +
                            QStringLiteral(".m4a");
    const QString twinPath = twinPathFor(wavPath);
    {
        std::lock_guard lock(m_twinsMutex);
        if (!m_recordingWav.isEmpty() && QFileInfo(m_recordingWav) == info)
            return unexpected(RecorderError::compressionFailed(QStringLiteral("The recording is still in progress")));
    }

    if (takeMatchingTwin(wavPath)) {
        // Encoded while it was recorded: moving it into place is all that is left. The rename
        // replaces a stale file of the same name in one step.
        if (std::rename(QFile::encodeName(twinPath).constData(), QFile::encodeName(m4aPath).constData()) == 0)
            return finishCompression(wavPath, m4aPath);
        qCWarning(lcRecorder) << "Could not move" << twinPath << "into place; encoding again";
    }
    QFile::remove(twinPath);

    const QString temporary =
        m4aPath + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::Id128).left(8) + QStringLiteral(".tmp");
    const auto encoded = m_codec->transcodeWavToM4A(wavPath, temporary);
    if (!encoded) {
        QFile::remove(temporary);
        return unexpected(encoded.error());
    }
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(m4aPath).constData()) != 0) {
        QFile::remove(temporary);
        return unexpected(RecorderError::compressionFailed(QStringLiteral("Output file was not created")));
    }
    return finishCompression(wavPath, m4aPath);
}

Expected<QString, AudioRecorder::Failure> AudioRecorder::finishCompression(const QString& wavPath,
                                                                           const QString& m4aPath)
{
    if (!QFileInfo::exists(m4aPath))
        return unexpected(RecorderError::compressionFailed(QStringLiteral("Output file was not created")));
    const qint64 wavSize = getFileSize(wavPath);
    const qint64 m4aSize = getFileSize(m4aPath);
    if (wavSize > 0 && m4aSize > 0) {
        qCInfo(lcRecorder).noquote() << QStringLiteral("[AudioRecorder] Compressed %1 bytes -> %2 bytes (ratio: %3x)")
                                            .arg(wavSize)
                                            .arg(m4aSize)
                                            .arg(QString::asprintf("%.1f", double(wavSize) / double(m4aSize)));
    }
    QFile::remove(wavPath);
    return m4aPath;
}

} // namespace dictra
