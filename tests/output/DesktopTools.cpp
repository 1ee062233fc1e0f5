// SPDX-License-Identifier: MIT
#include "DesktopTools.h"

#include <QProcess>
#include <QTest>

namespace dictra::test {

// Runs external programs and gathers their output while this process goes on handling events; the
// clipboard and focus helpers only build argument lists for the same routine, so its time limits
// hold for them too.
QByteArray runTool(const QString& program, const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return "<" + program.toUtf8() + " did not start>";
    if (!input.isEmpty())
        process.write(input);
    // Closed even when there was no input, since a tool that reads standard input to its end would
    // otherwise wait for more.
    process.closeWriteChannel();
    (void)QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, 10000);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        // Lets the killed process end before the QProcess is destroyed, which would otherwise
        // happen while it still runs.
        process.waitForFinished();
        return "<" + program.toUtf8() + " timed out>";
    }
    return process.readAllStandardOutput();
}

QByteArray clipboardAs(const QString& target)
{
    return runTool(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                             QStringLiteral("clipboard"), QStringLiteral("-t"), target});
}

void focusWindow(const QString& title)
{
    runTool(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
             QStringLiteral("--name"), title, QStringLiteral("windowfocus"), QStringLiteral("--sync")});
}

} // namespace dictra::test
