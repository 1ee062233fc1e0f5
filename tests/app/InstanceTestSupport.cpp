// SPDX-License-Identifier: MIT
#include "InstanceTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace dictra::test {

// Isolates the single-instance tests and drives both ends of the socket from one thread. The
// runtime folder class swaps environment variables on construction and puts the saved values back
// on destruction, so it has to outlive whatever looks the folder up. The socket client never
// blocks: connecting retries through the event loop, and reading takes only what has arrived.
// Programs run as child processes whose end is awaited while the event loop turns, and the
// launched application is found ready by running the front program against it with the same
// environment until one run exits with 0.
PrivateRuntime::PrivateRuntime()
    : m_savedRuntime(qgetenv("XDG_RUNTIME_DIR")), m_savedLog(qgetenv("DICTRADESK_DEBUG_LOG"))
{
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
    qputenv("DICTRADESK_DEBUG_LOG", QFile::encodeName(m_dir.filePath(QStringLiteral("debug.log"))));
}

PrivateRuntime::~PrivateRuntime()
{
    qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
    qputenv("DICTRADESK_DEBUG_LOG", m_savedLog);
}

RawClient::~RawClient()
{
    close();
}

bool RawClient::connectTo(const QString& path, int timeoutMs)
{
    close();
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The comparison leaves room for a terminating zero: with the 108 bytes of sun_path on Linux,
    // a name of 107 bytes passes and one of 108 is refused. The zero itself comes from the
    // initialised address.
    if (size_t(name.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return false;
    QElapsedTimer clock;
    clock.start();
    // A non-blocking unix socket reports a full queue as EAGAIN instead of waiting. Other errors,
    // such as a missing socket file, end the attempt at once. With a timeout of 0 the retries stop
    // at the first EAGAIN after a whole millisecond has passed.
    while (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        if (errno != EAGAIN || clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(1); // the listener may be this thread's
    }
    return true;
}

bool RawClient::send(const QByteArray& bytes)
{
    // MSG_NOSIGNAL turns a write to a closed peer into a false result; the SIGPIPE would otherwise
    // end the test process. A partial write counts as failure too.
    return m_fd >= 0 && ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

void RawClient::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // The -1 makes a second close, such as the destructor's after an explicit one, do nothing, and
    // stops later sends and reads from using a descriptor number that may have been given out
    // again.
    m_fd = -1;
}

void RawClient::readAvailable()
{
    // Drains the socket until it would block: 300 waiting bytes take one read of 256 and one of
    // 44. Bytes sent before the peer closed are kept before the end is noted, so the answer is
    // complete once closedByPeer() is true. A reset connection counts as closed as well.
    while (m_fd >= 0 && !m_peerClosed) {
        char buffer[256];
        const ssize_t got = ::recv(m_fd, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (got > 0)
            m_received.append(buffer, qsizetype(got));
        else if (got == 0 || errno != EAGAIN)
            m_peerClosed = true;
        else
            return;
    }
}

QByteArray RawClient::received()
{
    readAvailable();
    return m_received;
}

bool RawClient::closedByPeer()
{
    readAvailable();
    return m_peerClosed;
}

FrontRun runFront(const QProcessEnvironment& environment, const QStringList& arguments, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral(DICTRA_CLI_PATH), arguments);
    FrontRun run;
    run.finished = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    // Taken before the kill below, so a run that timed out isn't charged for its clean-up.
    run.elapsedMs = clock.elapsed();
    if (!run.finished) {
        process.kill();
        process.waitForFinished(2000);
    }
    // A program ended by a signal, including the kill above, gives -1 and can't pass for a
    // success.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.standardError = process.readAllStandardError();
    return run;
}

QProcessEnvironment appEnvironment(const QString& root, const QString& platform)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const auto folder = [&root](const char* name) {
        const QString path = root + QLatin1Char('/') + QLatin1String(name);
        QDir().mkpath(path);
        return path;
    };
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder("config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder("data"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), folder("state"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), folder("cache"));
    environment.insert(QStringLiteral("HOME"), folder("home"));
    const QString runtime = folder("runtime");
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("DICTRADESK_DEBUG_LOG"), root + QStringLiteral("/debug.log"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    // Whatever happens, no upload leaves the machine (a test that wants one sets its own server).
    environment.insert(QStringLiteral("DICTRADESK_API_BASE_URL"), QStringLiteral("http://127.0.0.1:9"));
    return environment;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that can't be opened reads the same as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

LaunchedApp::LaunchedApp(const QProcessEnvironment& environment) : m_environment(environment)
{
    m_process.setProcessEnvironment(environment);
    // This test process may have raised its own limit; the application gets the usual one.
    m_process.setChildProcessModifier([] {
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        // The soft limit may not exceed the hard one: a hard limit of 524288 gives 1024, one of
        // 512 gives 512. This runs in the child before the program starts, so the test's own limit
        // stays as it is.
        limit.rlim_cur = std::min<rlim_t>(1024, limit.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    });
    m_process.start(QStringLiteral(DICTRA_CLI_PATH), {});
}

LaunchedApp::~LaunchedApp()
{
    // Without a running process the pid is 0, and kill() with 0 would signal the whole process
    // group, this test included.
    if (!isRunning())
        return;
    ::kill(pid_t(pid()), SIGCONT); // a test may have stopped it
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

bool LaunchedApp::waitUntilAnswering(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // Stops as soon as the application ends, so a failed start doesn't use up the whole timeout.
    // The time is checked between runs only, so the last one can go past timeoutMs.
    while (isRunning() && clock.elapsed() < timeoutMs) {
        if (runFront(m_environment, {QStringLiteral("stop")}, 5000).exitCode == 0)
            return true;
        QTest::qWait(20);
    }
    return false;
}

bool LaunchedApp::waitForEnd(int timeoutMs)
{
    return QTest::qWaitFor([this] { return !isRunning(); }, timeoutMs);
}

QByteArray LaunchedApp::standardError()
{
    // Reading empties the buffer: a second call returns only what was written since the first.
    return m_process.readAllStandardError();
}

QByteArray LaunchedApp::standardOutput()
{
    return m_process.readAllStandardOutput();
}

int LaunchedApp::openFiles() const
{
    // Entries for sockets and pipes are links to no real path, which QDir lists only with the
    // System filter.
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid()))
                   .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)
                   .size());
}

} // namespace dictra::test
