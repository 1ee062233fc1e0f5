// SPDX-License-Identifier: MIT
#include "Recovery.h"

#include "audio/RecordingsFolder.h"
#include "core/AppState.h"
#include "core/DebugLog.h"
#include "core/LogCategories.h"
#include "core/RecordingFile.h"
#include "core/controller/DictationController.h"
#include "core/controller/UnsentDictations.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace dictra {
namespace {

constexpr qint64 kPlainHeaderBytes = 44;

quint32 littleEndian32(const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return quint32(b[0]) | (quint32(b[1]) << 8) | (quint32(b[2]) << 16) | (quint32(b[3]) << 24);
}

QString wavFor(const QString& directory, const QString& baseName)
{
    return directory + QLatin1Char('/') + baseName + QStringLiteral(".wav");
}

// The recording's creation time in seconds: from the "<UUID>_<seconds>" name the recorder
// gives it, or the file's modification time for any other name.
qint64 createdAt(const QFileInfo& info)
{
    static const QRegularExpression stamped(QStringLiteral("_(\\d{1,12})$"));
    const QRegularExpressionMatch match = stamped.match(info.completeBaseName());
    if (match.hasMatch())
        return match.captured(1).toLongLong();
    return info.lastModified().toSecsSinceEpoch();
}

void removeWithLog(const QString& path, const QString& why)
{
    if (QFile::remove(path))
        qCInfo(lcRecovery).noquote() << QStringLiteral("[Recovery] ") + why + QStringLiteral(": ") +
                                            QFileInfo(path).fileName();
}

AppState offerState()
{
    return AppState::error(RecordingError::transcriptionFailed(QString::fromLatin1(Recovery::kMessage)));
}

} // namespace

Recovery::Recovery(AppStateManager& state, QString recordingsDirectory, QObject* parent)
    : QObject(parent), m_state(state), m_directory(std::move(recordingsDirectory))
{
    connect(&m_state, &AppStateManager::stateChanged, this, &Recovery::onStateChanged);
}

Recovery* Recovery::start(AppStateManager& state, const QString& recordingsDirectory, QObject* parent)
{
    auto* recovery = new Recovery(state, recordingsDirectory, parent);
    recovery->scan();
    return recovery;
}

qint64 Recovery::wavAudioBytes(const QString& path)
{
    // A FIFO, a device or a link in the place of a recording holds no audio of ours.
    const Expected<UniqueFd, QString> file = recordingfile::openForReading(path);
    if (!file)
        return 0;
    struct stat st {};
    if (::fstat(file.value().get(), &st) != 0)
        return 0;
    const qint64 size = st.st_size;
    QByteArray head(4096, Qt::Uninitialized);
    const ssize_t got = ::pread(file.value().get(), head.data(), size_t(head.size()), 0);
    head.truncate(got > 0 ? qsizetype(got) : 0);
    if (head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WAVE") {
        qint64 offset = 12;
        while (offset + 8 <= head.size()) {
            const qint64 chunkSize = littleEndian32(head.constData() + offset + 4);
            if (head.mid(int(offset), 4) == "data")
                return std::max<qint64>(0, size - (offset + 8));
            offset += 8 + chunkSize + (chunkSize & 1);
        }
    }
    // No readable header: whatever lies beyond the usual header may still be audio.
    return std::max<qint64>(0, size - kPlainHeaderBytes);
}

void Recovery::scan()
{
    if (m_directory.isEmpty() || !QFileInfo(m_directory).isDir())
        return;
    // A link, or a folder of someone else's, holds no dictations of ours: nothing there is
    // deleted or offered.
    if (const auto folder = recordingsfolder::check(m_directory); !folder) {
        qCInfo(lcRecovery).noquote() << QStringLiteral("[Recovery] Not looking for unsent dictations: ") +
                                            folder.error().description;
        return;
    }
    const QDir dir(m_directory);
    QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    // Only the files the recorder made, by their names; anything else is the user's.
    files.removeIf([](const QFileInfo& info) { return !recordingsfolder::isRecorderFileName(info.fileName()); });

    // Leftovers of an encoding that never finished: the WAV file holds the same audio.
    for (const QFileInfo& info : std::as_const(files)) {
        const QString name = info.fileName();
        if (name.endsWith(QStringLiteral(".m4a.part")) ||
            (name.endsWith(QStringLiteral(".tmp")) && name.contains(QStringLiteral(".m4a."))))
            removeWithLog(info.filePath(), QStringLiteral("Removed an unfinished encoding"));
    }

    struct Found {
        QString wav;
        qint64 created;
    };
    std::vector<Found> found;
    for (const QFileInfo& info : std::as_const(files)) {
        if (info.suffix() != QLatin1String("wav") || !info.exists())
            continue;
        if (wavAudioBytes(info.filePath()) <= 0) {
            removeWithLog(info.filePath(), QStringLiteral("Deleted a recording without audio"));
            continue;
        }
        found.push_back({info.filePath(), createdAt(info)});
    }
    for (const QFileInfo& info : std::as_const(files)) {
        if (info.suffix() != QLatin1String("m4a") || !info.exists())
            continue;
        const QString wav = wavFor(info.path(), info.completeBaseName());
        if (QFileInfo::exists(wav))
            continue; // offered through its WAV file
        if (info.size() == 0) {
            removeWithLog(info.filePath(), QStringLiteral("Deleted a recording without audio"));
            continue;
        }
        found.push_back({wav, createdAt(info)});
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.created != b.created ? a.created < b.created : a.wav < b.wav;
    });
    for (const Found& f : found) {
        if (!m_pending.contains(f.wav) && f.wav != m_offered)
            m_pending.append(f.wav);
    }
    if (!found.empty())
        qCInfo(lcRecovery).noquote() << QStringLiteral("[Recovery] Found %1 unsent dictation(s)").arg(found.size());
    if (m_unsent) {
        for (const QString& wav : std::as_const(m_pending)) {
            qCInfo(lcRecovery).noquote() << QStringLiteral("[Recovery] Listed an unsent dictation: ") +
                                                QFileInfo(wav).fileName();
            m_unsent->add(wav, QString::fromLatin1(kMessage));
        }
        m_pending.clear();
        return;
    }
    if (m_state.state().kind() == AppState::Kind::idle)
        offerNext();
}

void Recovery::offerNext()
{
    m_offerQueued = false;
    m_offered.clear();
    if (m_state.state().kind() != AppState::Kind::idle)
        return;
    while (!m_pending.isEmpty()) {
        const QString wav = m_pending.takeFirst();
        const QString twin = DictationController::compressedTwin(wav);
        const bool hasWav = QFileInfo::exists(wav);
        if (!hasWav && !QFileInfo::exists(twin))
            continue; // gone in the meantime
        m_offered = wav;
        m_offerShown = true;
        qCInfo(lcRecovery).noquote() << (QStringLiteral("[Recovery] Offering an unsent dictation: ") +
                                         QFileInfo(hasWav ? wav : twin).fileName());
        m_state.setCurrentRecordingPath(wav);
        m_state.setState(offerState());
        return;
    }
}

void Recovery::onStateChanged()
{
    const AppState& state = m_state.state();
    if (m_offerShown) {
        if (state == offerState() && m_state.currentRecordingPath() == m_offered)
            return;
        m_offerShown = false;
        if (state.isError() && m_state.currentRecordingPath() == m_offered) {
            // Another error took the place of the offer before the user answered it (a microphone
            // refused at launch): discarding that error must not delete this recording. It is
            // offered again once the state is idle.
            qCInfo(lcRecovery).noquote() << QStringLiteral(
                                                "[Recovery] Offer replaced by another error; kept for later: ") +
                                                QFileInfo(m_offered).fileName();
            m_pending.prepend(m_offered);
            m_state.setCurrentRecordingPath(std::nullopt);
        }
        m_offered.clear();
    }
    if (state.kind() == AppState::Kind::idle && !m_pending.isEmpty() && !m_offerQueued) {
        // After the observers of this change have seen the idle state.
        m_offerQueued = true;
        QTimer::singleShot(0, this, &Recovery::offerNext);
    }
}

} // namespace dictra
