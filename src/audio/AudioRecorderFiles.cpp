// SPDX-License-Identifier: MIT
// The recorder's files: where recordings go and what they are named, the M4A twin encoded while
// recording and the compression of a finished WAV file. AudioRecorder.cpp runs the capture.
#include "AudioRecorder.h"
#include "CodecModule.h"
#include "RecordingsFolder.h"
#include "core/DebugLog.h"
#include "core/DictationFiles.h"
#include "core/LogCategories.h"
#include "core/RecordingFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QUuid>
#include <cstdio>
#include <sndfile.h>
#include <sys/stat.h>
#include <vector>

namespace dictra {

// Follows a recording from the choice of its path to the M4A file that replaces it. finishStop()
// notes the state of a WAV file and its complete twin in m_twins; compressToM4A() takes that note
// back and renames the twin if both files still match, or else encodes the WAV file. Both ways end
// in finishCompression(). m_twinsMutex guards this state across threads and is not recursive, so
// no method here emits a signal or calls another locking method while holding it. encodeSegment()
// stands apart: it only reads the WAV file and leaves m_twins alone.
Q_DECLARE_LOGGING_CATEGORY(lcRecorder)

namespace {

// Size and modification time together stand for the content of a file: if either differs later,
// the file counts as changed.
struct FileStamp {
    qint64 size = 0;
    qint64 modifiedNs = 0;
};

// Gives nullopt when stat() fails, so that a missing file can never pass for an unchanged one. The
// time is folded into one number: 5 s and 20 ns become 5000000020.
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
    // Without this check an empty base would turn into "/DictraDesk/recordings" at the root of the
    // file system.
    if (base.isEmpty())
        return {};
    return base + QStringLiteral("/DictraDesk/recordings");
}

QString AudioRecorder::twinPathFor(const QString& wavPath)
{
    return DictationFiles::twinPath(wavPath);
}

// A path is chosen only once the folder has been prepared; a folder that cannot be used becomes a
// platform failure carrying its description.
Expected<QString, AudioRecorder::Failure> AudioRecorder::createRecordingPath()
{
    const auto folder = recordingsfolder::prepare(recordingsDirectory());
    if (!folder)
        return unexpected(Failure::platform(folder.error().description));
    return DictationFiles::newRecordingPath(folder.value());
}

// Deletes twins whose WAV file is gone, together with their entries in m_twins. A twin whose WAV
// file still exists stays, whether it is registered or not.
void AudioRecorder::removeOrphanedTwins(const QString& dir)
{
    const QStringList names = QDir(dir).entryList(QDir::Files | QDir::System | QDir::Hidden);
    std::lock_guard lock(m_twinsMutex);
    for (const QString& name : names) {
        if (DictationFiles::kindOf(name) != DictationFiles::Kind::twin)
            continue; // not a twin of ours
        const QString part = dir + QLatin1Char('/') + name;
        const QString wav = DictationFiles::recordingOf(part);
        if (!QFileInfo::exists(wav)) {
            DictationFiles::removeFile(part);
            m_twins.remove(wav);
        }
    }
}

// Settles the files before it emits its one signal, stopped() or stopFailed(), so a slot already
// finds them in their final state.
void AudioRecorder::finishStop(const QString& wavPath, const CaptureOutcome& result)
{
    const QString twinPath = twinPathFor(wavPath);
    if (!result.failure.isEmpty()) {
        // An empty recording is of no use to anyone; one with audio in it is kept.
        DictationFiles::removeFile(twinPath);
        if (result.frames == 0)
            DictationFiles::removeFile(wavPath);
        emit stopFailed(Failure::platform(result.failure));
        return;
    }
    // The stamps are taken after the capture has ended; a later write to the WAV file would change
    // its stamp and make the twin useless.
    const auto wavStamp = stampOf(wavPath);
    const auto twinStamp = stampOf(twinPath);
    // The entry must be in place before stopped() goes out, since a slot may call compressToM4A()
    // at once. The lock ends with this block for the same reason: that call takes the mutex again.
    if (result.twinComplete && wavStamp && twinStamp) {
        std::lock_guard lock(m_twinsMutex);
        m_twins.insert(wavPath, Twin{wavStamp->size, wavStamp->modifiedNs, twinStamp->size});
    } else {
        DictationFiles::removeFile(twinPath);
    }
    emit stopped(wavPath, result.heardSpeech);
}

// Answers whether the twin still belongs to the WAV file, and uses up the entry in either case: a
// second call for the same path returns false and leads to a fresh encoding.
bool AudioRecorder::takeMatchingTwin(const QString& wavPath)
{
    std::lock_guard lock(m_twinsMutex);
    const auto it = m_twins.find(wavPath);
    if (it == m_twins.end())
        return false;
    // A copy, because erasing the entry invalidates the iterator.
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
    const QString m4aPath = DictationFiles::compressedPath(wavPath);
    const QString twinPath = twinPathFor(wavPath);
    {
        std::lock_guard lock(m_twinsMutex);
        // QFileInfo compares the files meant, not the strings, so another spelling of the same
        // path is refused too.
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
    // Reached when the twin was unregistered, did not match or could not be moved. Its entry is
    // gone by now, so the file would be of no further use.
    DictationFiles::removeFile(twinPath);

    // The encoder writes to a temporary name and only a finished file is renamed, so a failed
    // encoding leaves an earlier M4A file untouched.
    const QString temporary = DictationFiles::temporaryPath(wavPath);
    const auto encoded = m_codec->transcodeWavToM4A(wavPath, temporary);
    if (!encoded) {
        DictationFiles::removeFile(temporary);
        return unexpected(encoded.error());
    }
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(m4aPath).constData()) != 0) {
        DictationFiles::removeFile(temporary);
        return unexpected(RecorderError::compressionFailed(QStringLiteral("Output file was not created")));
    }
    return finishCompression(wavPath, m4aPath);
}

Expected<QString, AudioRecorder::Failure> AudioRecorder::finishCompression(const QString& wavPath,
                                                                           const QString& m4aPath)
{
    if (!QFileInfo::exists(m4aPath))
        return unexpected(RecorderError::compressionFailed(QStringLiteral("Output file was not created")));
    // Both sizes are read while the WAV file still exists. A size of 0 skips the message, which
    // also avoids a division by zero; 320000 and 40000 bytes give a ratio of 8.0x.
    const qint64 wavSize = getFileSize(wavPath);
    const qint64 m4aSize = getFileSize(m4aPath);
    if (wavSize > 0 && m4aSize > 0) {
        qCInfo(lcRecorder).noquote() << QStringLiteral("[AudioRecorder] Compressed %1 bytes -> %2 bytes (ratio: %3x)")
                                            .arg(wavSize)
                                            .arg(m4aSize)
                                            .arg(QString::asprintf("%.1f", double(wavSize) / double(m4aSize)));
    }
    // The last step, after the M4A file is known to exist: every earlier failure leaves the WAV
    // file to try again with.
    DictationFiles::removeFile(wavPath);
    return m4aPath;
}

// The segment is the half-open range from begin to end, counted in samples. The target gets its
// name only after the encoder has finished, so an incomplete segment never appears under it.
Expected<QString, AudioRecorder::Failure> AudioRecorder::encodeSegment(const QString& wavPath,
                                                                       const RecordingSegment& segment)
{
    const auto fail = [](const QString& why) { return unexpected(RecorderError::compressionFailed(why)); };
    if (segment.end <= segment.begin || segment.begin < 0)
        return fail(QStringLiteral("The segment holds no samples"));
    Expected<UniqueFd, QString> fd = recordingfile::openForReading(wavPath);
    if (!fd)
        return fail(fd.error());
    // libsndfile reads the header the writer keeps current after every block, so a recording
    // still in progress reads up to its newest samples.
    SF_INFO info{};
    // release() gives up the descriptor and SF_TRUE makes libsndfile its owner, so sf_close()
    // closes it on every return below.
    const std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> wav(sf_open_fd(fd.value().release(), SFM_READ, &info, SF_TRUE),
                                                          &sf_close);
    if (!wav || info.channels != 1 || info.samplerate != int(m_sampleRate))
        return fail(QStringLiteral("The recording cannot be read"));
    // The frame count is the one read from the header at opening. sf_seek() returns the new
    // position, or -1 on failure, hence the comparison with begin.
    if (info.frames < segment.end || sf_seek(wav.get(), segment.begin, SEEK_SET) != segment.begin)
        return fail(QStringLiteral("The recording is shorter than the segment"));
    const Expected<const codec::Api*, RecorderFailure> api = m_codec->load();
    if (!api)
        return unexpected(api.error());
    const QString temporary = DictationFiles::temporaryPath(wavPath);
    const QString target = DictationFiles::segmentPath(wavPath, segment.index);
    Expected<std::unique_ptr<codec::Encoder>, RecorderFailure> encoder =
        CodecModule::createEncoder(*api.value(), temporary, int(m_sampleRate));
    if (!encoder)
        return unexpected(encoder.error());
    std::vector<int16_t> block(static_cast<size_t>(m_sampleRate));
    // Works in blocks of one second: 40000 samples at 16 kHz are read as 16000, 16000 and 8000.
    for (qint64 left = segment.end - segment.begin; left > 0;) {
        const sf_count_t got =
            sf_read_short(wav.get(), block.data(), std::min<sf_count_t>(left, sf_count_t(block.size())));
        // Reading nothing while samples are still due is a failure, not an early end; otherwise a
        // shortened segment would pass for a complete one.
        if (got <= 0 || !encoder.value()->write(block.data(), got)) {
            encoder.value().reset();
            DictationFiles::removeFile(temporary);
            return fail(QStringLiteral("The segment could not be encoded"));
        }
        left -= got;
    }
    const bool complete = encoder.value()->finish();
    // The encoder is destroyed before the file is renamed or removed, so it no longer works on it
    // by then.
    encoder.value().reset();
    if (!complete ||
        std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
        DictationFiles::removeFile(temporary);
        return fail(QStringLiteral("The segment could not be encoded"));
    }
    return target;
}

} // namespace dictra
