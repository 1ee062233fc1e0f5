#include "DebugLog.h"

#include <QLocale>
#include <QTime>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace dictra {
namespace {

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

} // namespace

QString debugLogPath()
{
    const QByteArray env = qgetenv("DICTRADESK_DEBUG_LOG");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QStringLiteral("/tmp/dictradesk_debug.log");
}

void logToFile(const QString& message)
{
    static const QString format = mediumTimeFormat();
    const QString line = QLatin1Char('[') + QLocale::system().toString(QTime::currentTime(), format) +
                         QStringLiteral("] ") + message + QLatin1Char('\n');
    const QByteArray bytes = line.toUtf8();
    const QByteArray path = debugLogPath().toLocal8Bit();

    std::lock_guard lock(logMutex());
    // O_NONBLOCK: a FIFO put at the path must not block the caller (it is then refused below).
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        return;
    struct stat st {};
    // /tmp is shared: only append to a regular file that belongs to us.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
        writeAll(fd, bytes);
    ::close(fd);
}

void printTrace(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace dictra
