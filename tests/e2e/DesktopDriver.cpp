// SPDX-License-Identifier: MIT
#include "DesktopDriver.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <ctime>

namespace dictra::e2e {

// Lets end-to-end tests work a desktop from outside: run command-line tools, talk to a paste
// target in a child process, and make and play speech. Waiting for results goes through
// waitUntil(), which keeps this process's Qt event loop turning and polls the condition every 2
// ms. It asks once more after the loop, so a condition met right at the time limit still counts.
// The paste target speaks in lines: a command goes to its input, and readLines() sorts what comes
// back into replies and change reports.
bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    if (done())
        return true;
    // A real event loop that sleeps in poll() as the application's own does, so that the work of
    // the application in this process is not delayed by the waiting.
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(2);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

void pause(int ms)
{
    waitUntil([] { return false; }, ms);
}

// Gives back what the program printed, trimmed; the exit code is not looked at. A program that
// cannot start gives an empty text, and one that overruns is killed and gives what it had printed
// so far.
QString runTool(const QString& program, const QStringList& arguments, int timeoutMs)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return {};
    waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(2000);
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<qint64>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

PasteTargetProcess::~PasteTargetProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // End of input gives the child a chance to finish by itself; it is killed if it is still there
    // after 3 seconds.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

bool PasteTargetProcess::start(const QString& program, const QString& title, bool reportChanges)
{
    m_title = title;
    QStringList arguments{title};
    if (reportChanges)
        arguments << QStringLiteral("--report-changes");
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] { readLines(); });
    m_process.start(program, arguments);
    return m_process.waitForStarted(10000) && nextReply(10000) == "READY";
}

bool PasteTargetProcess::focus()
{
    runTool(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
             QStringLiteral("--name"), m_title, QStringLiteral("windowfocus"), QStringLiteral("--sync")});
    for (int attempt = 0; attempt < 30; ++attempt) {
        if (hasFocus())
            return true;
        pause(100);
    }
    return false;
}

bool PasteTargetProcess::hasFocus()
{
    return runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus"), QStringLiteral("getwindowname")}) ==
           m_title;
}

QString PasteTargetProcess::text()
{
    const QByteArray reply = command("text");
    // A failure comes back as a text with the cause, so that a comparison in a test shows it
    // instead of an empty string.
    if (!reply.startsWith("TEXT"))
        return QStringLiteral("<no answer from the paste target (%1, %2): %3>")
            .arg(m_process.state() == QProcess::Running ? QStringLiteral("running") : QStringLiteral("ended"),
                 QString::fromUtf8(m_process.readAllStandardError().right(300)), QString::fromUtf8(reply));
    return QString::fromUtf8(QByteArray::fromBase64(reply.mid(4).trimmed()));
}

bool PasteTargetProcess::clear()
{
    return command("clear") == "CLEARED";
}

bool PasteTargetProcess::setText(const QString& text, bool selected)
{
    return command((selected ? QByteArrayLiteral("select ") : QByteArrayLiteral("place ")) +
                   text.toUtf8().toBase64()) == "SET";
}

QList<PasteTargetProcess::Change> PasteTargetProcess::takeChanges()
{
    readLines();
    return std::exchange(m_changes, {});
}

QByteArray PasteTargetProcess::command(const QByteArray& name)
{
    readLines();
    // A late answer to an earlier command would otherwise be taken for the answer to this one.
    m_replies.clear();
    m_process.write(name + '\n');
    m_process.waitForBytesWritten(1000);
    return nextReply(5000);
}

QByteArray PasteTargetProcess::nextReply(int timeoutMs)
{
    waitUntil(
        [this] {
            readLines();
            return !m_replies.isEmpty() || m_process.state() == QProcess::NotRunning;
        },
        timeoutMs);
    return m_replies.isEmpty() ? QByteArray() : m_replies.takeFirst();
}

void PasteTargetProcess::readLines()
{
    while (m_process.canReadLine()) {
        const QByteArray line = m_process.readLine().trimmed();
        if (line.startsWith("CHANGED ")) {
            // "CHANGED 12 aGk=" becomes the number 12 and the text "hi"; value() turns a missing
            // third part into an empty text.
            const QList<QByteArray> parts = line.split(' ');
            m_changes.append({parts.value(1).toLongLong(), QString::fromUtf8(QByteArray::fromBase64(parts.value(2)))});
        } else {
            m_replies.append(line);
        }
    }
}

bool synthesizeSpeech(const QString& sentence, const QString& wavPath)
{
    runTool(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), wavPath, sentence}, 30000);
    // 44 bytes is a plain WAV header without samples, and a missing file has size 0.
    return QFile(wavPath).size() > 44;
}

bool playIntoMicrophone(const QString& wavPath, int timeoutMs)
{
    QProcess player;
    player.start(QStringLiteral("paplay"), {QStringLiteral("--device=vspk"), wavPath});
    if (!player.waitForStarted(5000))
        return false;
    waitUntil([&] { return player.state() == QProcess::NotRunning; }, timeoutMs);
    return player.exitStatus() == QProcess::NormalExit && player.exitCode() == 0;
}

QStringList filesIn(const QString& folder)
{
    // Hidden and System add dot files, FIFOs and broken links, which a plain listing leaves out.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace dictra::e2e
