// SPDX-License-Identifier: MIT
#include "core/history/HistoryBackup.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dictra::historybackup {
namespace {

// Stores a copy of raw history bytes in a folder without ever replacing a file. keep() first looks
// for an earlier copy with the same content, then creates a new file under the first free name,
// writes and syncs it, and reports any failure with the system's error text.
QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// write() may take fewer bytes than asked, so the loop goes on from where it stopped. An
// interrupted call is repeated; any other error ends it with errno still set for the caller.
bool writeAllTo(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// A regular file of ours in the folder that holds exactly these bytes.
QString existingCopy(const QString& folder, const QString& prefix, const QByteArray& bytes)
{
    const QDir dir(folder);
    const QFileInfoList candidates =
        dir.entryInfoList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& info : candidates) {
        // Comparing sizes first avoids reading files that can't match.
        if (info.size() != bytes.size())
            continue;
        QFile file(info.filePath());
        if (file.open(QIODevice::ReadOnly) && file.readAll() == bytes)
            return info.filePath();
    }
    return {};
}

} // namespace

Expected<Kept, HistoryBackupError> keep(const QString& folder, const QString& prefix, const QString& stamp,
                                        const QByteArray& bytes)
{
    if (!QDir().mkpath(folder))
        return unexpected(HistoryBackupError{QStringLiteral("cannot create the folder %1").arg(folder)});
    if (const QString earlier = existingCopy(folder, prefix, bytes); !earlier.isEmpty())
        return Kept{earlier, true};

    const QString baseName = prefix + stamp;
    // Tries "<prefix><stamp>.json", then "-1" up to "-99" before the extension, and gives up after
    // these 100 names.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name =
            attempt == 0 ? baseName + QStringLiteral(".json") : QStringLiteral("%1-%2.json").arg(baseName).arg(attempt);
        const QString path = QDir(folder).filePath(name);
        const QByteArray nativePath = QFile::encodeName(path);
        // O_EXCL makes the check and the creation one step: an existing name, even a link, fails
        // with EEXIST and the next name is tried.
        const int fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return unexpected(HistoryBackupError{QStringLiteral("cannot create %1: %2").arg(path, systemError(errno))});
        }
        const bool written = writeAllTo(fd, bytes) && ::fsync(fd) == 0;
        // Saved at once, because close() and unlink() may overwrite errno before the message is
        // built.
        const int writeErrno = errno;
        ::close(fd);
        // An incomplete file is removed, so it can't pass for a backup.
        if (!written) {
            ::unlink(nativePath.constData());
            return unexpected(
                HistoryBackupError{QStringLiteral("cannot write %1: %2").arg(path, systemError(writeErrno))});
        }
        return Kept{path, false};
    }
    return unexpected(
        HistoryBackupError{QStringLiteral("too many earlier backups named %1 in %2").arg(baseName, folder)});
}

} // namespace dictra::historybackup
