// SPDX-License-Identifier: MIT
#include "core/settings/file/SettingsFile.h"

#include <QFile>
#include <QSettings>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dictra::settingsfile {
namespace {

// QSettings instances are cheap and reentrant; a process-wide lock keeps a read on one
// thread from seeing a half-applied write of another.
std::mutex& storeMutex()
{
    static std::mutex m;
    return m;
}

QSettings openStore()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("DictraDesk"),
                     QStringLiteral("DictraDesk"));
}

// QSettings writes the file atomically (a temporary file renamed over it) and serialises writers
// with "<file>.lock", which its owner holds flock()ed while it lives. A writer killed between
// creating that lock and writing its process id into it leaves an empty lock that QLockFile takes
// for abandoned only after 30 seconds: until then every write here would block. An empty lock that
// nobody holds belongs to a dead writer and is removed.
void removeAbandonedLock(const QSettings& store)
{
    const QByteArray lockPath = QFile::encodeName(store.fileName() + QStringLiteral(".lock"));
    const int fd = ::open(lockPath.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        ::unlink(lockPath.constData());
    ::close(fd);
}

} // namespace

QVariant read(const QString& key)
{
    std::lock_guard lock(storeMutex());
    QSettings store = openStore();
    return store.value(key);
}

bool write(const QString& key, const QVariant& value)
{
    std::lock_guard lock(storeMutex());
    QSettings store = openStore();
    store.setValue(key, value);
    removeAbandonedLock(store);
    store.sync();
    return store.status() == QSettings::NoError;
}

void remove(const QString& key)
{
    std::lock_guard lock(storeMutex());
    QSettings store = openStore();
    store.remove(key);
    removeAbandonedLock(store);
    store.sync();
}

QString path()
{
    return openStore().fileName();
}

} // namespace dictra::settingsfile
