// SPDX-License-Identifier: MIT
#include "DebugLog.h"

#include <QLocale>
#include <QTime>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace dictra {
namespace {

// The most of one message the log keeps: a message from outside (a D-Bus service's error, say)
// cannot grow the log by more than this a line.
constexpr qsizetype kMaxMessageBytes = 4096;
// Past this size the log is renamed to "<name>.1" (replacing the older one) and begun anew.
constexpr qint64 kRotateBytes = 10 * 1024 * 1024;

std::mutex& logMutex()
{
    static std::mutex m;
    return m;
}

// The locale's long time format without its time-zone part ("3:04:05 PM" in en_US,
// "15:04:05" in de_DE). Quoted literal text is kept as it is.
QString mediumTimeFormat()
{
    const QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    QString result;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char('t'))
            continue;
        result += c;
    }
    return result.trimmed();
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

QByteArray primaryPath()
{
    const QByteArray env = qgetenv("DICTRADESK_DEBUG_LOG");
    return env.isEmpty() ? QByteArrayLiteral("/tmp/dictradesk_debug.log") : env;
}

// The per-user place for the log when the usual one is taken: the runtime folder, else
// "<state>/DictraDesk".
QByteArray fallbackPath()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (!runtime.isEmpty() && ::stat(runtime.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
        return runtime + "/dictradesk_debug.log";
    QByteArray state = qgetenv("XDG_STATE_HOME");
    if (state.isEmpty())
        state = qgetenv("HOME") + "/.local/state";
    const QByteArray folder = state + "/DictraDesk";
    ::mkdir(state.constData(), 0700);
    ::mkdir(folder.constData(), 0700);
    return folder + "/dictradesk_debug.log";
}

// Opens the log for appending if it is a regular file of ours (created 0600, never through a
// symbolic link); -1 with the reason otherwise. `st` receives the file's identity.
int openOwnFile(const QByteArray& path, QString& why, struct stat& st)
{
    // O_NONBLOCK: a FIFO put at the path must not block the caller (it is then refused below).
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    // /tmp is shared: only append to a regular file that belongs to us.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        why = QStringLiteral("not a regular file");
    else if (st.st_uid != ::geteuid())
        why = QStringLiteral("it belongs to another user");
    else
        return fd;
    ::close(fd);
    return -1;
}

// The log file, held open from one line to the next; guarded by logMutex(). It is opened again
// when the path changes or when the path no longer names the file held: removed, rotated, or
// replaced (by a link, say, which the new open then refuses).
class HeldLog final {
public:
    ~HeldLog() { close(); }

    // The descriptor to append to at path; -1 with the reason when the path cannot be used.
    int descriptorFor(const QByteArray& path, QString& why)
    {
        if (m_fd >= 0 && m_path == path) {
            struct stat st {};
            if (::lstat(path.constData(), &st) == 0 && st.st_dev == m_device && st.st_ino == m_inode)
                return m_fd;
        }
        close();
        struct stat st {};
        const int fd = openOwnFile(path, why, st);
        if (fd < 0)
            return -1;
        m_fd = fd;
        m_path = path;
        m_device = st.st_dev;
        m_inode = st.st_ino;
        return m_fd;
    }

private:
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    QByteArray m_path;
    int m_fd = -1;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

HeldLog& heldLog()
{
    // Never destroyed: lines may still come from other objects' destructors at exit, and the
    // system closes the file with the process.
    static HeldLog* log = new HeldLog;
    return *log;
}

// Where the log went instead of a refused path; guarded by logMutex().
struct Fallback {
    QByteArray refused; // the usual path that was refused
    QByteArray path;
    bool announced = false;
};

Fallback& fallback()
{
    static Fallback f;
    return f;
}

// The message as UTF-8, cut to kMaxMessageBytes at a character's start, with a note of the cut.
QByteArray cappedMessage(const QString& message)
{
    QByteArray bytes = message.toUtf8();
    if (bytes.size() <= kMaxMessageBytes)
        return bytes;
    const qsizetype total = bytes.size();
    qsizetype end = kMaxMessageBytes - 64;
    while (end > 0 && (uchar(bytes.at(end)) & 0xC0) == 0x80)
        --end; // not inside a character
    bytes.truncate(end);
    return bytes + " [... " + QByteArray::number(total - end) + " more bytes left out]";
}

QByteArray stamped(const QString& message)
{
    static const QString format = mediumTimeFormat();
    return '[' + QLocale::system().toString(QTime::currentTime(), format).toUtf8() + "] " + cappedMessage(message) +
           '\n';
}

// Renames a log that passed kRotateBytes to "<path>.1" so that the next line begins a new one.
// The older "<path>.1" is replaced only when it is a regular file of ours (not a link, not
// another user's); otherwise it is left alone and the log is emptied instead.
void rotateIfFull(int fd, const QByteArray& path)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size <= kRotateBytes)
        return;
    const QByteArray older = path + ".1";
    struct stat old {};
    const bool olderMissing = ::lstat(older.constData(), &old) != 0 && errno == ENOENT;
    const bool olderOurs = !olderMissing && S_ISREG(old.st_mode) && old.st_uid == ::geteuid();
    if ((olderMissing || olderOurs) && ::rename(path.constData(), older.constData()) == 0)
        return; // the next line finds the path gone and creates the file again
    if (::ftruncate(fd, 0) == 0)
        writeAll(fd, stamped(QStringLiteral("[DebugLog] The log passed 10 MB and %1 cannot take it; emptied")
                                 .arg(QString::fromLocal8Bit(older))));
}

} // namespace

QString debugLogPath()
{
    const QByteArray primary = primaryPath();
    std::lock_guard lock(logMutex());
    const Fallback& f = fallback();
    return QString::fromLocal8Bit(f.refused == primary ? f.path : primary);
}

namespace {

// Appends "[<time>] <message>\n" to the debug log (or the per-user one that replaced it).
void appendToLog(const QString& message)
{
    const QByteArray bytes = stamped(message);
    const QByteArray primary = primaryPath();

    std::lock_guard lock(logMutex());
    Fallback& f = fallback();
    QString why;
    if (f.refused != primary) {
        const int fd = heldLog().descriptorFor(primary, why);
        if (fd >= 0) {
            writeAll(fd, bytes);
            rotateIfFull(fd, primary);
            return;
        }
        // Taken by someone else (or not a file at all): from now on the log is kept per user.
        f = Fallback{primary, fallbackPath(), false};
    }
    QString fallbackWhy;
    const int fd = heldLog().descriptorFor(f.path, fallbackWhy);
    if (!f.announced) {
        f.announced = true;
        const QString notice =
            fd >= 0 ? QStringLiteral("[DebugLog] The debug log %1 cannot be used (%2); logging to %3 instead")
                          .arg(QString::fromLocal8Bit(primary), why, QString::fromLocal8Bit(f.path))
                    : QStringLiteral("[DebugLog] The debug log %1 cannot be used (%2), nor %3 (%4); not logging")
                          .arg(QString::fromLocal8Bit(primary), why, QString::fromLocal8Bit(f.path), fallbackWhy);
        const QByteArray line = QStringLiteral("DictraDesk: %1\n").arg(notice.mid(11)).toLocal8Bit();
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
        if (fd >= 0)
            writeAll(fd, stamped(notice));
    }
    if (fd < 0)
        return;
    writeAll(fd, bytes);
    rotateIfFull(fd, f.path);
}

// A message that names its own source ("[HistoryStore] ...") is written as it is; any other
// gets its category in front ("[dictra.audio.capture] ...", "[qt.multimedia warning] ...").
bool namesItsSource(const QString& message)
{
    if (!message.startsWith(QLatin1Char('[')))
        return false;
    const qsizetype close = message.indexOf(QStringLiteral("] "));
    return close > 1 && !message.left(close).contains(QLatin1Char(' '));
}

void writeQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const char* category = context.category != nullptr ? context.category : "default";
    if (qstrcmp(category, "dictra.trace") == 0) {
        // The controller's trace goes to standard output, line by line, as it is.
        const QByteArray bytes = message.toUtf8() + '\n';
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
        std::fflush(stdout);
        return;
    }
    const QString level = type == QtWarningMsg                          ? QStringLiteral(" warning")
                          : type == QtCriticalMsg || type == QtFatalMsg ? QStringLiteral(" error")
                                                                        : QString();
    if (level.isEmpty() && namesItsSource(message))
        appendToLog(message);
    else
        appendToLog(QLatin1Char('[') + QLatin1String(category) + level + QStringLiteral("] ") + message);
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        const QByteArray line = QStringLiteral("DictraDesk: %1\n").arg(message).toLocal8Bit();
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
    }
}

} // namespace

void installLogMessageHandler()
{
    qInstallMessageHandler(&writeQtMessage);
}

} // namespace dictra
