// SPDX-License-Identifier: MIT
#include "WaylandTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTest>

namespace dictra::test {

namespace {

// Runs command line tools and helper windows for the tests while this process keeps handling its
// events. Waiting goes through waitUntil, apart from process starts and shutdowns, which block. A
// TargetWindow is driven by lines: a command goes to its standard input and one line comes back,
// while its focus is read from sway's window tree, searched depth first for the focused node.
// start() has to succeed before commands are sent.
QString focusedIn(const QJsonObject& node)
{
    if (node.value(QStringLiteral("focused")).toBool())
        return node.value(QStringLiteral("name")).toString();
    for (const char* children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue& child : node.value(QLatin1String(children)).toArray()) {
            const QString title = focusedIn(child.toObject());
            if (!title.isEmpty())
                return title;
        }
    }
    return {};
}

} // namespace

QByteArray runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return "<" + program.toUtf8() + " did not start>";
    // QProcess learns of the exit and collects the output through the events handled in this wait,
    // so a tool with much to print does not block on a full pipe.
    const bool finished = waitUntil([&process] { return process.state() == QProcess::NotRunning; }, 10000);
    if (!finished) {
        process.kill();
        process.waitForFinished();
        return "<" + program.toUtf8() + " timed out>";
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return "<" + program.toUtf8() + " failed: " + process.readAllStandardError().trimmed() + ">";
    return process.readAllStandardOutput();
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so it runs at least once even with a timeout of 0.
    // The time is checked only between tests, so a condition that runs a tool itself can exceed
    // the limit.
    while (!condition()) {
        if (timer.elapsed() >= timeoutMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

QString focusedWindowTitle()
{
    const QByteArray tree = runTool(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")});
    // If swaymsg fails, its <...> note is no JSON, the object is empty and so is the title.
    return focusedIn(QJsonDocument::fromJson(tree).object());
}

TargetWindow::TargetWindow(const QString& program, const QString& title)
    : m_program(qEnvironmentVariable("DICTRA_WAYLAND_BIN") + QLatin1Char('/') + program), m_title(title)
{}

TargetWindow::~TargetWindow()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The end of its input is the helper's signal to quit. It is killed only if it is still
    // running 5 s later.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

bool TargetWindow::start()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(m_program, {m_title});
    return m_process.waitForStarted(10000) && readLine(10000) == "READY" && focus();
}

bool TargetWindow::focus()
{
    if (focusedWindowTitle() == m_title)
        return true;
    runTool(QStringLiteral("swaymsg"), {QStringLiteral("[title=\"^%1$\"] focus").arg(m_title)});
    return waitUntil([this] { return focusedWindowTitle() == m_title; });
}

QByteArray TargetWindow::readLine(int timeoutMs)
{
    // The wait also ends when the program exits, so a crash costs no full timeout. A line printed
    // before the exit is still returned.
    waitUntil([this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, timeoutMs);
    return m_process.canReadLine() ? m_process.readLine().trimmed() : QByteArray();
}

QByteArray TargetWindow::command(const char* name)
{
    // Replies carry no identification and are matched by order alone, so each has to be read
    // before the next command.
    m_process.write(QByteArray(name) + '\n');
    return readLine();
}

QString TargetWindow::fieldText()
{
    const QByteArray reply = command("text");
    if (!reply.startsWith("TEXT"))
        return QStringLiteral("<no reply: %1>").arg(QString::fromUtf8(reply));
    // Base64 keeps line breaks in the field from splitting the reply: "TEXT SGk=" gives "Hi", and
    // a bare "TEXT" an empty field.
    return QString::fromUtf8(QByteArray::fromBase64(reply.mid(4).trimmed()));
}

QString TargetWindow::fieldTextOnceItIs(const QString& expected)
{
    QString text;
    waitUntil([&] { return (text = fieldText()) == expected; });
    return text;
}

} // namespace dictra::test
