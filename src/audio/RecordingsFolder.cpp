// SPDX-License-Identifier: MIT
#include "RecordingsFolder.h"

#include "core/DictationFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dictra::recordingsfolder {
namespace {

// Finds out whether the recordings folder and the folder holding it can be used, and hands back
// either the folder's path or a translated sentence for the user. prepare() creates what is
// missing and then closes the folder to others, while check() only looks. Both pass the parent and
// then the folder itself to checkOne() and stop at the first refusal. Nothing is remembered
// between calls, so each answer describes the disk at that moment.
QString tr(const char* text)
{
    // lupdate files these texts under the enclosing scope, so that is their context.
    return QCoreApplication::translate("dictra::recordingsfolder", text);
}

RecordingsFolderError refuse(const QString& text)
{
    return RecordingsFolderError{text};
}

// Checks one folder, without following a link at its last component.
Expected<bool, RecordingsFolderError> checkOne(const QString& path, bool create)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) {
        // Only ENOENT means that nothing is there. With another error, such as a parent that may
        // not be searched, the state of the path is unknown, so it is refused rather than created.
        if (errno != ENOENT)
            return unexpected(refuse(tr("The recordings folder %1 cannot be used: %2")
                                         .arg(path, QString::fromLocal8Bit(std::strerror(errno)))));
        // A missing folder is a result here, not an error; check() turns the false into its own
        // message.
        if (!create)
            return false;
        // EEXIST is accepted because another process may have made the entry since the first
        // lstat(). Whatever it made still has to pass the tests below.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return unexpected(refuse(tr("The recordings folder %1 cannot be created: %2")
                                         .arg(path, QString::fromLocal8Bit(std::strerror(errno)))));
        // The first lstat() failed and filled in nothing, so the new entry is read before its type
        // and owner are tested.
        if (::lstat(native.constData(), &info) != 0)
            return unexpected(refuse(tr("The recordings folder %1 cannot be created: %2")
                                         .arg(path, QString::fromLocal8Bit(std::strerror(errno)))));
    }
    // Tested before the folder test: lstat() describes the link itself, so a link to a folder
    // would also fail S_ISDIR and get the wrong message.
    if (S_ISLNK(info.st_mode))
        return unexpected(refuse(tr("%1 is a symbolic link. DictraDesk keeps recordings only in a real folder of "
                                    "its own; remove the link and it makes the folder itself.")
                                     .arg(path)));
    if (!S_ISDIR(info.st_mode))
        return unexpected(refuse(tr("%1 is not a folder. DictraDesk needs it as the folder for its recordings; "
                                    "move the file away.")
                                     .arg(path)));
    if (info.st_uid != ::geteuid())
        return unexpected(refuse(tr("The folder %1 belongs to another user; DictraDesk does not keep recordings "
                                    "there.")
                                     .arg(path)));
    return true;
}

} // namespace

Expected<QString, RecordingsFolderError> prepare(const QString& folder)
{
    if (folder.isEmpty())
        return unexpected(
            refuse(tr("No folder for recordings: the user's data location is unknown (set HOME or XDG_DATA_HOME)")));
    // For "/data/DictraDesk/recordings" app is "/data/DictraDesk" and base is "/data". A trailing
    // slash on folder would shift both by one level, as path() would then return the recordings
    // folder itself.
    const QString app = QFileInfo(folder).path();
    const QString base = QFileInfo(app).path();
    // isDir() follows links, so a linked base is accepted here, unlike the two folders below it.
    if (!QFileInfo(base).isDir() && !QDir().mkpath(base))
        return unexpected(refuse(tr("The folder %1 cannot be created").arg(base)));
    // The parent goes first because mkdir() in checkOne() makes one level only.
    for (const QString& path : {app, folder}) {
        const auto checked = checkOne(path, true);
        if (!checked)
            return unexpected(checked.error());
    }
    // Both are real folders of this user's: the recordings in them are private. Changed through
    // a descriptor of the folder checked, never through a link put in its place since.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    // Short-circuiting keeps fstat() away from a failed descriptor. The owner is read again from
    // the opened folder, since the path may lead elsewhere by now.
    const bool ours = fd >= 0 && ::fstat(fd, &info) == 0 && info.st_uid == ::geteuid();
    if (ours)
        ::fchmod(fd, 0700);
    // The folder may be open although it was refused, so closing depends on fd and not on ours.
    if (fd >= 0)
        ::close(fd);
    if (!ours)
        return unexpected(refuse(tr("The recordings folder %1 changed while it was checked").arg(folder)));
    return folder;
}

Expected<QString, RecordingsFolderError> check(const QString& folder)
{
    if (folder.isEmpty())
        return unexpected(refuse(tr("No folder for recordings")));
    for (const QString& path : {QFileInfo(folder).path(), folder}) {
        const auto checked = checkOne(path, false);
        if (!checked)
            return unexpected(checked.error());
        if (!checked.value())
            return unexpected(refuse(tr("The recordings folder %1 does not exist").arg(path)));
    }
    return folder;
}

bool isRecorderFileName(const QString& fileName)
{
    return DictationFiles::kindOf(fileName).has_value();
}

} // namespace dictra::recordingsfolder
