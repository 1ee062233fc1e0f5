// SPDX-License-Identifier: MIT
// The shipped program at rest, run inside scripts/test-env.sh with an API key stored:
//   figure startup_ms        process start to the first painted frames of both the pill and the
//                            tray icon on the X server (which follow the recovery scan: it runs on
//                            the main thread right after "=== DictraDesk Started ===" is logged,
//                            before the event loop paints anything); median of several launches,
//                            each ended afterwards
//   figure startup_log_ms    process start to "=== DictraDesk Started ===" in the debug log
//   figure idle_cpu_percent  CPU time (user + system, all threads) over an idle period after
//                            start-up, as a share of one core
//   figure idle_rss_mb       resident memory at the end of that period
// Also reported, to find what wakes an idle program: its voluntary context switches per second.
//   bench_app [--quick]      --quick: 10 s of idle instead of 60 s, fewer launches
#include "BenchSupport.h"
#include "FirstFrame.h"
#include "core/APIKeyStore.h"
#include "core/DebugLog.h"
#include "platform/secrets/keychain/KeychainSecretStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const QByteArray kStartedLine = "=== DictraDesk Started ===";

bool insideTestSession()
{
    return !qEnvironmentVariableIsEmpty("DICTRA_ENV_ROOT") && !qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME") &&
           !qEnvironmentVariableIsEmpty("DICTRADESK_DEBUG_LOG") && !qEnvironmentVariableIsEmpty("DISPLAY");
}

QString programPath()
{
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/dictradesk");
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QStringLiteral(DICTRA_PROGRAM);
}

QByteArray readProcFile(qint64 pid, const char* name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// utime + stime of the whole process (all threads), in clock ticks.
std::optional<long long> cpuTicks(qint64 pid)
{
    const QByteArray stat = readProcFile(pid, "stat");
    // The command name may hold spaces: the fields follow the last ')'.
    const qsizetype end = stat.lastIndexOf(')');
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(end + 2).split(' ');
    // After the name: state is field 3 of the whole line; utime and stime are fields 14 and 15.
    if (fields.size() < 13)
        return std::nullopt;
    return fields[11].toLongLong() + fields[12].toLongLong();
}

// A "Name:   value kB" line of /proc/<pid>/status, as a number.
long long statusValue(const QByteArray& status, const QByteArray& name)
{
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Voluntary context switches of each thread (by thread id, with its name): how often it slept.
struct ThreadSwitches {
    QString name;
    long long switches = 0;
};

QMap<QString, ThreadSwitches> threadSwitches(qint64 pid)
{
    QMap<QString, ThreadSwitches> threads;
    const QString dir = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(dir + QLatin1Char('/') + task + QStringLiteral("/status"));
        QFile comm(dir + QLatin1Char('/') + task + QStringLiteral("/comm"));
        if (!status.open(QIODevice::ReadOnly) || !comm.open(QIODevice::ReadOnly))
            continue;
        threads.insert(task, {QString::fromUtf8(comm.readAll().trimmed()),
                              std::max(0LL, statusValue(status.readAll(), "voluntary_ctxt_switches"))});
    }
    return threads;
}

// Wake-ups over the period, per second, and a line on each thread that woke, started or ended.
double wakeupsPerSecond(const QMap<QString, ThreadSwitches>& before, const QMap<QString, ThreadSwitches>& after,
                        double seconds)
{
    long long total = 0;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const long long delta = it->switches - before.value(it.key()).switches;
        total += delta;
        if (!before.contains(it.key()))
            std::fprintf(stderr, "bench_app: thread %s \"%s\" started while idle (%lld wake-ups)\n",
                         qPrintable(it.key()), qPrintable(it->name), delta);
        else if (delta > 0)
            std::fprintf(stderr, "bench_app: thread %s \"%s\" woke %lld times\n", qPrintable(it.key()),
                         qPrintable(it->name), delta);
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            std::fprintf(stderr, "bench_app: thread %s \"%s\" ended while idle\n", qPrintable(it.key()),
                         qPrintable(it->name));
    }
    return static_cast<double>(total) / seconds;
}

class Launch {
public:
    ~Launch() { end(); }

    struct Startup {
        double logMs = 0;    // to the "Started" line
        double framesMs = 0; // to the first painted frames of the pill and the tray icon
    };

    // Starts the program and waits for the end of its start-up.
    std::optional<Startup> start(const QString& program)
    {
        QFile::resize(logPath(), 0);
        dictra::bench::FirstFrame frames;
        if (!frames.isAvailable())
            return std::nullopt;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        const auto begin = Clock::now();
        m_process.start(program, {});
        if (!m_process.waitForStarted(10000))
            return std::nullopt;
        const auto deadline = begin + std::chrono::seconds(20);
        const auto since = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - begin).count(); };
        Startup startup;
        while (Clock::now() < deadline) {
            if (startup.logMs == 0 && logHasStarted())
                startup.logMs = since();
            if (startup.logMs > 0 && frames.pillAndTrayPainted(m_process.processId())) {
                startup.framesMs = since();
                return startup;
            }
            if (m_process.state() == QProcess::NotRunning)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::microseconds(250));
        }
        std::fputs("bench_app: no painted pill and tray icon within 20 s\n", stderr);
        return std::nullopt;
    }

    qint64 pid() const { return m_process.processId(); }
    bool isRunning() { return m_process.state() == QProcess::Running; }

    void end()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

private:
    static QString logPath() { return qEnvironmentVariable("DICTRADESK_DEBUG_LOG"); }
    static bool logHasStarted()
    {
        QFile log(logPath());
        return log.open(QIODevice::ReadOnly) && log.readAll().contains(kStartedLine);
    }

    QProcess m_process;
};

bool storeKey()
{
    dictra::KeychainSecretStore secrets;
    const QString key = QStringLiteral("sk-bench-") + QString::number(QRandomGenerator::global()->generate64(), 16);
    return dictra::APIKeyStore(secrets).save(key).hasValue();
}

} // namespace

int main(int argc, char** argv)
{
    dictra::installLogMessageHandler(); // one log, as in the program
    if (!insideTestSession()) {
        std::fputs("bench_app runs inside scripts/test-env.sh (it starts the program in the session's desktop).\n",
                   stderr);
        return 2;
    }
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    QCoreApplication app(argc, argv);
    const QString program = programPath();
    if (!QFileInfo(program).isExecutable()) {
        std::fprintf(stderr, "bench_app: no program at %s\n", qPrintable(program));
        return 1;
    }
    if (!storeKey()) {
        std::fputs("bench_app: could not store a key in the session's keyring\n", stderr);
        return 1;
    }

    const int launches = quick ? 3 : 7;
    std::vector<double> startups;
    std::vector<double> startedLines;
    for (int i = 0; i < launches + 1; ++i) {
        Launch launch;
        const std::optional<Launch::Startup> startup = launch.start(program);
        if (!startup) {
            std::fputs("bench_app: the program did not finish its start-up\n", stderr);
            return 1;
        }
        if (i > 0) { // the first launch fills the page cache
            startups.push_back(startup->framesMs);
            startedLines.push_back(startup->logMs);
        }
        // Let it settle before it is ended, as the idle run below does.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    dictra::bench::Figures figures("bench_app");
    figures.median("startup_ms", startups, "ms", 0);
    figures.median("startup_log_ms", startedLines, "ms", 0);

    // Idle: started, settled (permission check, tray, pill shown), then left alone.
    Launch idle;
    if (!idle.start(program)) {
        std::fputs("bench_app: the program did not finish its start-up\n", stderr);
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const qint64 pid = idle.pid();
    const int idleSeconds = quick ? 10 : 60;
    const std::optional<long long> before = cpuTicks(pid);
    const QMap<QString, ThreadSwitches> switchesBefore = threadSwitches(pid);
    const auto begin = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    const std::optional<long long> after = cpuTicks(pid);
    const QMap<QString, ThreadSwitches> switchesAfter = threadSwitches(pid);
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    const long long rssKb = statusValue(readProcFile(pid, "status"), "VmRSS");
    if (!before || !after || rssKb < 0 || !idle.isRunning()) {
        std::fputs("bench_app: the program ended during the idle period\n", stderr);
        return 1;
    }
    const double cpuSeconds = static_cast<double>(*after - *before) / static_cast<double>(sysconf(_SC_CLK_TCK));
    figures.print("idle_cpu_percent", 100.0 * cpuSeconds / seconds, "%");
    figures.print("idle_rss_mb", static_cast<double>(rssKb) / 1024.0, "MB", 1);
    figures.print("idle_wakeups_per_s", wakeupsPerSecond(switchesBefore, switchesAfter, seconds), "1/s");
    return figures.exitCode();
}
