// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <sys/types.h>
#include <unistd.h>

// The CPU another process spends, read from /proc: how a benchmark counts the share of the work
// that a client hands to a server (PulseAudio's peak detection runs in the server, not in us).
namespace dictra::bench {

// User plus system time of every thread of process pid so far, in seconds (fields 14 and 15 of
// /proc/<pid>/stat, in clock ticks: 10 ms steps); negative when the process is gone.
inline double cpuTicksSecondsOf(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The command name in parentheses may hold spaces: the fields after it are counted from its ")".
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // fields[0] is field 3 (the state), so utime (14) and stime (15) are fields[11] and fields[12].
    if (fields.size() < 13)
        return -1;
    bool userOk = false;
    bool systemOk = false;
    const qint64 ticks = fields[11].toLongLong(&userOk) + fields[12].toLongLong(&systemOk);
    if (!userOk || !systemOk)
        return -1;
    return double(ticks) / double(sysconf(_SC_CLK_TCK));
}

// The CPU time of every thread of process pid so far, in seconds: the scheduler's nanoseconds of
// each thread (/proc/<pid>/task/<tid>/schedstat), since the clock ticks of stat are too coarse
// for a share of a fraction of a percent over a few seconds; the ticks where the kernel keeps no
// schedstat. Negative when the process is gone. (A thread that ended takes its nanoseconds with
// it: this is for servers whose threads live as long as they do.)
inline double cpuSecondsOf(pid_t pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QStringList threads = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (threads.isEmpty())
        return -1;
    qint64 ns = 0;
    for (const QString& thread : threads) {
        QFile schedstat(tasks.filePath(thread + QStringLiteral("/schedstat")));
        bool ok = false;
        const qint64 onCpu =
            schedstat.open(QIODevice::ReadOnly) ? schedstat.readAll().split(' ').value(0).toLongLong(&ok) : 0;
        if (!ok)
            return cpuTicksSecondsOf(pid);
        ns += onCpu;
    }
    return double(ns) / 1e9;
}

// The PulseAudio server of this session: the one scripts/test-env.sh started with the
// configuration file in DICTRA_ENV_ROOT (other sessions on the machine have servers of their own).
// 0 when there is none.
inline pid_t sessionPulseServer()
{
    const QByteArray config = qgetenv("DICTRA_ENV_ROOT") + "/pulse.pa";
    if (config.size() <= 9)
        return 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const pid_t pid = pid_t(entry.toInt(&numeric));
        if (!numeric)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        if (!args.isEmpty() && args.front().endsWith("pulseaudio") && args.contains(config))
            return pid;
    }
    return 0;
}

} // namespace dictra::bench
