// SPDX-License-Identifier: MIT
#pragma once

#include "app/front/InstanceClient.h"
#include "core/Expected.h"

#include <QObject>
#include <QTimer>
#include <optional>
#include <variant>

class QFileSystemWatcher;

namespace dictra {

class SingleInstanceServer;

// Keeps DictraDesk to one running instance per user, and carries the commands of a compositor key
// binding (`dictradesk start` / `stop` / `toggle` / `paste-last`) to it. The instance holds a lock and listens on a
// socket, both in a folder that only this user may enter (InstanceFolder.h). A launch first asks
// over the socket, before it claims anything: a running instance is asked to show itself, and the
// launch ends. While it runs, the instance watches its folder (no timer): a lock that was removed
// is taken again, and a socket that was removed or replaced is listened on again.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    enum class Command { activate, start, stop, toggle, pasteLast, editStart, editStop, editToggle };
    Q_ENUM(Command)
    enum class Launch { first, handedOver };

    using Delivery = instanceclient::Delivery;

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // What a launch does before any window exists: hands its request to a running instance
    // (handedOver), else takes the lock and the socket (first); exactly one of any number of
    // simultaneous launches gets them, and the others wait up to startWaitMs for it to answer.
    // The error, a sentence, says why neither could be done: the launch then ends with it.
    Expected<Launch, QString> claim(int startWaitMs);
    // Starts answering on the socket and watching its folder; commandReceived is emitted (on the
    // main thread) for each request. Needs the application object.
    void serve();
    // The socket without the lock, served at once (for a test that is the instance itself).
    Expected<std::monostate, QString> listen();

    // Sends one command to the running instance and waits (at most a second) for its answer.
    // Plain sockets, no event loop (the instance client the `dictradesk` program uses).
    static Delivery sendCommand(Command command);
    // The socket's and the lock's paths; empty when there is no private folder for them.
    static QString socketPath();
    static QString lockPath();
    // The command's word on the wire and on the command line ("start", ...); empty for none.
    static QByteArray commandName(Command command);
    static std::optional<Command> commandFromName(QByteArrayView name);

signals:
    void commandReceived(dictra::SingleInstance::Command command);

private:
    Expected<std::monostate, QString> makeFolder();
    // True when taken, false when another process holds it.
    Expected<bool, QString> takeLock();
    bool holdsLockFile() const;
    bool notifyRunningInstance(int waitMs);
    void checkClaim();
    void listenAgain();
    void pauseRepairs();
    QString pathInFolder(std::string_view name) const;

    QString m_folder;
    int m_lockFd = -1;
    SingleInstanceServer* m_server = nullptr;
    QFileSystemWatcher* m_watcher = nullptr;
    // After a failed repair, the next try waits for this (a fault state: no timer at rest).
    QTimer m_repairPause;
    int m_repairPauseMs = 250;
};

} // namespace dictra
