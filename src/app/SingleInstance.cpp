// SPDX-License-Identifier: MIT
#include "SingleInstance.h"

#include "SingleInstanceServer.h"
#include "core/DebugLog.h"
#include "core/LogCategories.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileSystemWatcher>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dictra {
namespace {

// How long a failed repair of the lock or the socket rests before the next try, doubled at each
// failure in a row.
constexpr int kRepairPauseMs = 250;
// The pause doubles from 250 ms through 500, 1000 and so on to 256000 ms; the next doubling,
// 512000, is cut to this ceiling of 300000 ms.
constexpr int kMaxRepairPauseMs = 5 * 60 * 1000;
// How often a launch asks an instance that is still starting.
constexpr int kStartPollMs = 20;

// The client's commands are this class's, in the same order.
instanceclient::Command toClient(SingleInstance::Command command)
{
    // A plain cast is enough because the assertion below stops the build when the listed values
    // differ. A command added to both enums needs its own line there.
    return static_cast<instanceclient::Command>(command);
}
static_assert(int(instanceclient::Command::activate) == int(SingleInstance::Command::activate) &&
              int(instanceclient::Command::start) == int(SingleInstance::Command::start) &&
              int(instanceclient::Command::stop) == int(SingleInstance::Command::stop) &&
              int(instanceclient::Command::toggle) == int(SingleInstance::Command::toggle) &&
              int(instanceclient::Command::pasteLast) == int(SingleInstance::Command::pasteLast) &&
              int(instanceclient::Command::editStart) == int(SingleInstance::Command::editStart) &&
              int(instanceclient::Command::editStop) == int(SingleInstance::Command::editStop) &&
              int(instanceclient::Command::editToggle) == int(SingleInstance::Command::editToggle));

// Decodes with the counterpart of the encodeName() calls used below, so a folder name survives the
// trip from the client's bytes to a QString and back to a system call.
QString fromNative(const std::string& text)
{
    return QFile::decodeName(QByteArray::fromStdString(text));
}

// A failed folder lookup becomes an empty string here and its reason is dropped, so callers have
// to test for empty before they use the path.
QString inFolder(std::string_view name)
{
    const Expected<std::string, std::string> folder = instanceclient::instanceFolder(instanceclient::FolderUse::find);
    return folder ? fromNative(folder.value() + '/' + std::string(name)) : QString();
}

// Reads errno at the moment of the call, so nothing that may change it can come between the failed
// system call and this one.
QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent), m_server(new SingleInstanceServer(this))
{
    connect(m_server, &SingleInstanceServer::commandReceived, this,
            [this](instanceclient::Command command) { emit commandReceived(static_cast<Command>(command)); });
    // The server emits this from inside its accept loop and returns right after it, so the slot
    // may replace the listener on the spot.
    connect(m_server, &SingleInstanceServer::listenerFailed, this, &SingleInstance::listenAgain);
    m_repairPause.setSingleShot(true);
    connect(&m_repairPause, &QTimer::timeout, this, &SingleInstance::checkClaim);
}

SingleInstance::~SingleInstance()
{
    // Deleted by hand because the QObject base would delete its children only after this body,
    // when the lock is already free. A new launch could then be setting up its socket while this
    // one is still removing its own.
    delete m_server; // the socket file goes before the lock
    if (m_lockFd >= 0)
        ::close(m_lockFd); // releases the lock
}

// The order matters: ask first, then folder, lock and socket. After Launch::first the socket is
// listening but nobody reads it yet; connections wait in the kernel's queue until serve() runs.
Expected<SingleInstance::Launch, QString> SingleInstance::claim(int startWaitMs)
{
    std::string problem;
    switch (instanceclient::send(instanceclient::Command::activate, &problem)) {
    case Delivery::delivered:
        return Launch::handedOver;
    // An instance that accepted no command in time still counts as running, so the launch ends
    // here and does not go on to the lock.
    case Delivery::noAnswer:
        return unexpected(QStringLiteral("DictraDesk is already running but did not answer within a second; it may "
                                         "be busy or stopped."));
    case Delivery::failed:
        return unexpected(QStringLiteral("DictraDesk cannot start: %1.").arg(fromNative(problem)));
    case Delivery::notRunning:
        break;
    }
    // Has to succeed before the lock and the socket, whose paths are both built from the m_folder
    // it sets.
    if (const Expected<std::monostate, QString> made = makeFolder(); !made)
        return unexpected(QStringLiteral("DictraDesk cannot start: %1.").arg(made.error()));
    const Expected<bool, QString> taken = takeLock();
    if (!taken)
        return unexpected(QStringLiteral("DictraDesk cannot start: %1.").arg(taken.error()));
    if (!taken.value()) {
        // Another launch took it a moment ago and is still starting.
        if (notifyRunningInstance(startWaitMs))
            return Launch::handedOver;
        return unexpected(QStringLiteral("DictraDesk is already starting (another process holds %1) but did not "
                                         "answer.")
                              .arg(pathInFolder(instanceclient::kLockName)));
    }
    // Done only with the lock held, because listenAt() renames its new socket over whatever has
    // that name. If it fails, the lock stays with this object until the destructor closes it.
    if (const Expected<std::monostate, QString> listening =
            m_server->listenAt(pathInFolder(instanceclient::kSocketName));
        !listening)
        return unexpected(QStringLiteral("DictraDesk cannot start: %1.").arg(listening.error()));
    return Launch::first;
}

// m_lockFd stays -1 on this path, which makes checkClaim() skip its lock step.
Expected<std::monostate, QString> SingleInstance::listen()
{
    if (const Expected<std::monostate, QString> made = makeFolder(); !made)
        return made;
    if (Expected<std::monostate, QString> listening = m_server->listenAt(pathInFolder(instanceclient::kSocketName));
        !listening)
        return listening;
    serve();
    return std::monostate{};
}

void SingleInstance::serve()
{
    // Comes before the early return because the server ignores a repeated call itself; the test
    // below then keeps a second call from making a second watcher.
    m_server->serve();
    if (m_watcher || m_folder.isEmpty())
        return;
    // inotify: woken only when something in the folder changes (our own files included, which
    // checkClaim() then finds in order).
    m_watcher = new QFileSystemWatcher(this);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &SingleInstance::checkClaim);
    m_watcher->addPath(m_folder);
}

Expected<std::monostate, QString> SingleInstance::makeFolder()
{
    const Expected<std::string, std::string> folder = instanceclient::instanceFolder(instanceclient::FolderUse::make);
    if (!folder)
        return unexpected(fromNative(folder.error()));
    // Set only on success, so a failed repair keeps the old path and the next checkClaim() can
    // look for it again.
    m_folder = fromNative(folder.value());
    return std::monostate{};
}

Expected<bool, QString> SingleInstance::takeLock()
{
    const QString path = pathInFolder(instanceclient::kLockName);
    // Never through a link, and only a file of this user's: nobody else's file can hold the lock.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0) {
        if (errno == ELOOP)
            return unexpected(QStringLiteral("the lock %1 is a link, not a file of DictraDesk's own").arg(path));
        return unexpected(QStringLiteral("cannot open the lock %1: %2").arg(path, errnoText()));
    }
    struct stat info {};
    QString problem;
    // Asks about the open descriptor, not the path, so the file that is checked is the one that
    // gets locked even if the name is given to another file meanwhile.
    if (::fstat(fd, &info) != 0)
        problem = QStringLiteral("cannot read the lock %1: %2").arg(path, errnoText());
    else if (!S_ISREG(info.st_mode))
        problem = QStringLiteral("the lock %1 is not a regular file").arg(path);
    else if (info.st_uid != ::geteuid())
        problem = QStringLiteral("the lock %1 belongs to another user (uid %2)").arg(path).arg(info.st_uid);
    if (!problem.isEmpty()) {
        ::close(fd);
        return unexpected(problem);
    }
    // LOCK_NB makes a held lock return at once. EWOULDBLOCK alone becomes false, "someone else has
    // it"; other failures are errors with a text.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // close() may change errno, so the value is kept for the test and put back for
        // errnoText().
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return false;
        errno = error;
        return unexpected(QStringLiteral("cannot lock %1: %2").arg(path, errnoText()));
    }
    // The old descriptor is let go only once the new lock is held. A repair that fails earlier
    // leaves m_lockFd as it was, so the next check still sees the mismatch and tries again.
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    m_lockFd = fd;
    return true;
}

// Needs a successful makeFolder() first: with an empty m_folder the result would be a path in the
// root directory.
QString SingleInstance::pathInFolder(std::string_view name) const
{
    return m_folder + QLatin1Char('/') + QLatin1String(name.data(), qsizetype(name.size()));
}

// A flock belongs to the file, not to its name. If the lock file was deleted and made again, the
// held descriptor might be inode 10 and the name inode 11: another launch could lock 11, so this
// returns false. A missing file or a link in its place gives false too.
bool SingleInstance::holdsLockFile() const
{
    struct stat held {};
    struct stat named {};
    const QByteArray path = QFile::encodeName(pathInFolder(instanceclient::kLockName));
    return ::fstat(m_lockFd, &held) == 0 && ::lstat(path.constData(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

bool SingleInstance::notifyRunningInstance(int waitMs)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (sendCommand(Command::activate) == Delivery::delivered)
            return true;
        // Tested after a try, so even a wait of 0 asks once, and a slow last try can run past
        // waitMs. With 100 ms and tries that fail at once, it asks about every 20 ms, some six
        // times.
        if (waited.elapsed() >= waitMs)
            return false;
        // Not the GUI thread's time: this runs before any window exists.
        ::usleep(kStartPollMs * 1000);
    }
}

// Runs on a folder change and when the repair pause ends. It goes from folder to lock to socket,
// since a remade folder lacks the other two, and each step looks before it acts, so an extra call
// repairs nothing twice.
void SingleInstance::checkClaim()
{
    // Changes that arrive during the pause are not lost: the timer calls this method again and it
    // checks everything afresh.
    if (!m_watcher || m_repairPause.isActive())
        return; // a repair failed a moment ago (and its own traces in the folder brought us here)
    bool failed = false;
    // A cleaner may have taken the whole folder: made again and watched again (the watch on the
    // removed one is dead, even while the watcher has not noticed yet).
    struct stat folder {};
    if (::lstat(QFile::encodeName(m_folder).constData(), &folder) != 0 ||
        !m_watcher->directories().contains(m_folder)) {
        // Any stale entry has to go first, because addPath() refuses a path that the watcher still
        // lists.
        m_watcher->removePath(m_folder);
        const Expected<std::monostate, QString> made = makeFolder();
        if (made && m_watcher->addPath(m_folder)) {
            qCInfo(lcInstance).noquote() << QStringLiteral(
                "[SingleInstance] The instance folder was removed; made it again");
        } else {
            qCInfo(lcInstance).noquote()
                << (QStringLiteral("[SingleInstance] The instance folder was removed and cannot be watched again: ") +
                    (made ? m_folder : made.error()));
            failed = true;
        }
    }
    if (m_lockFd >= 0 && !holdsLockFile()) {
        const Expected<bool, QString> taken = takeLock();
        if (taken && taken.value()) {
            qCInfo(lcInstance).noquote() << QStringLiteral(
                "[SingleInstance] The instance lock was removed or replaced; took it again");
        } else {
            qCInfo(lcInstance).noquote()
                << (QStringLiteral("[SingleInstance] The instance lock was removed or replaced and cannot be taken "
                                   "again: ") +
                    (taken ? QStringLiteral("another process holds it") : taken.error()));
            failed = true;
        }
    }
    // Compares the file at the path with the device and inode noted when the socket was made, so
    // another process's socket under the same name also counts as lost.
    if (!m_server->ownsPath()) {
        const Expected<std::monostate, QString> listening =
            m_server->listenAt(pathInFolder(instanceclient::kSocketName));
        if (listening) {
            qCInfo(lcInstance).noquote() << QStringLiteral(
                "[SingleInstance] The instance socket was removed or replaced; listening again");
        } else {
            qCInfo(lcInstance).noquote() << QStringLiteral("[SingleInstance] Cannot listen again: ") +
                                                listening.error();
            failed = true;
        }
    }
    // One failed step is enough to start the pause; only a check without failures brings its
    // length back to the shortest.
    if (failed)
        pauseRepairs();
    else
        m_repairPauseMs = kRepairPauseMs;
}

void SingleInstance::pauseRepairs()
{
    // Started before the doubling, so the first failure waits 250 ms and the second 500 ms.
    m_repairPause.start(m_repairPauseMs);
    m_repairPauseMs = std::min(2 * m_repairPauseMs, kMaxRepairPauseMs);
}

// Listens again without asking ownsPath(): a socket that was shut down still has its file in
// place, so checkClaim() would find nothing to repair.
void SingleInstance::listenAgain()
{
    const Expected<std::monostate, QString> listening = m_server->listenAt(pathInFolder(instanceclient::kSocketName));
    if (!listening) {
        qCInfo(lcInstance).noquote() << QStringLiteral("[SingleInstance] Cannot listen again: ") + listening.error();
        pauseRepairs();
    }
}

// Static, so it looks the folder up on each call and works without an instance or a claim.
QString SingleInstance::socketPath()
{
    return inFolder(instanceclient::kSocketName);
}

QString SingleInstance::lockPath()
{
    return inFolder(instanceclient::kLockName);
}

QByteArray SingleInstance::commandName(Command command)
{
    const std::string_view word = instanceclient::commandWord(toClient(command));
    // A string_view need not end in a zero byte, so the length is passed along.
    return QByteArray(word.data(), qsizetype(word.size()));
}

std::optional<SingleInstance::Command> SingleInstance::commandFromName(QByteArrayView name)
{
    const std::optional<instanceclient::Command> command =
        instanceclient::commandFromWord(std::string_view(name.data(), size_t(name.size())));
    if (!command)
        return std::nullopt;
    return static_cast<Command>(*command);
}

// Makes a single try and passes the client's result on unchanged; the repeated tries of a launch
// are in notifyRunningInstance().
SingleInstance::Delivery SingleInstance::sendCommand(Command command)
{
    return instanceclient::send(toClient(command));
}

} // namespace dictra
