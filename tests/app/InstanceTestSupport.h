// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// Helpers for the single-instance tests: a private runtime folder for this process, raw clients of
// the instance socket, the `dictradesk` program run to its end, and the shipped application in a
// process of its own with private folders.
namespace dictra::test {

// $XDG_RUNTIME_DIR of this process (and of the programs it starts) is a private folder of its own
// while this lives, so that no other test of the session meets its instance; the debug log goes
// to a file in it too, away from the log that the session's other tests read.
class PrivateRuntime final {
public:
    PrivateRuntime();
    ~PrivateRuntime();
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_savedRuntime;
    QByteArray m_savedLog;
};

// A client of a unix socket with a non-blocking descriptor (this thread's event loop may be the
// one that answers it).
class RawClient final {
public:
    RawClient() = default;
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // Connects, trying again while the listener's queue is full, for at most timeoutMs.
    bool connectTo(const QString& path, int timeoutMs = 2000);
    bool send(const QByteArray& bytes);
    void close();
    // What arrived so far, without waiting; true once the other end has closed.
    QByteArray received();
    bool closedByPeer();

private:
    void readAvailable();

    int m_fd = -1;
    QByteArray m_received;
    bool m_peerClosed = false;
};

struct FrontRun {
    int exitCode = -1;
    QByteArray standardError;
    qint64 elapsedMs = 0;
    bool finished = false;
};

// Runs the `dictradesk` program with the arguments to its end (keeping this thread's event loop
// turning), at most timeoutMs.
FrontRun runFront(const QProcessEnvironment& environment, const QStringList& arguments, int timeoutMs = 10000);

// Folders of their own (config, data, state, cache, home, runtime 0700) under root, the debug log
// root/debug.log, the Qt platform given (offscreen unless the test needs the X session), and a
// transcription service on a loopback port where nothing listens.
QProcessEnvironment appEnvironment(const QString& root, const QString& platform = QStringLiteral("offscreen"));
QByteArray readFile(const QString& path);

// The shipped program started with no arguments, as a desktop launches it, with the usual limit
// of 1,024 open files.
class LaunchedApp final {
public:
    explicit LaunchedApp(const QProcessEnvironment& environment);
    ~LaunchedApp();

    qint64 pid() const { return m_process.processId(); }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    // Sends `stop` until it is answered (the application is up and serving), at most timeoutMs.
    bool waitUntilAnswering(int timeoutMs = 20000);
    // Waits for the process to end by itself.
    bool waitForEnd(int timeoutMs);
    int exitCode() const { return m_process.exitCode(); }
    QByteArray standardError();
    QByteArray standardOutput();
    int openFiles() const;

private:
    QProcessEnvironment m_environment;
    QProcess m_process;
};

} // namespace dictra::test
