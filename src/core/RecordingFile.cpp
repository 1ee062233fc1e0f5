// SPDX-License-Identifier: MIT
#include "RecordingFile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace dictra::recordingfile {

Expected<UniqueFd, QString> openForReading(const QByteArray& nativePath, Links links)
{
    // O_NOFOLLOW checks the last path component alone; links among the parent folders are still
    // followed. O_NOCTTY keeps a terminal from becoming the controlling one.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (links == Links::refuse ? O_NOFOLLOW : 0);
    UniqueFd fd(::open(nativePath.constData(), flags));
    if (!fd.isValid()) {
        // With Links::follow, ELOOP means a chain of links that does not resolve, so the system's
        // own text is used.
        if (errno == ELOOP && links == Links::refuse)
            return unexpected(QStringLiteral("it is a link, not a recording"));
        return unexpected(QString::fromLocal8Bit(std::strerror(errno)));
    }
    // Examining the open descriptor rather than the path ensures that the file checked is the file
    // returned.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return unexpected(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(st.st_mode))
        return unexpected(QStringLiteral("not a regular file"));
    // Reads of a regular file never wait for a writer; the flag only mattered for the open.
    const int status = ::fcntl(fd.get(), F_GETFL);
    if (status >= 0)
        ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

Expected<UniqueFd, QString> openForReading(const QString& path, Links links)
{
    return openForReading(QFile::encodeName(path), links);
}

} // namespace dictra::recordingfile
