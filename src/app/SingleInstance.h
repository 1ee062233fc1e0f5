// SPDX-License-Identifier: MIT
#pragma once

#include "app/front/InstanceClient.h"

#include <QObject>
#include <optional>

class QLocalServer;

namespace dictra {

// Keeps DictraDesk to one running instance per user, and carries the commands of a compositor key
// binding (`dictradesk start` / `stop` / `toggle`) to it. The first instance listens on a socket in
// the user's runtime folder (not reachable by other users); a later launch finds it, asks it to
// show itself, and exits.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    enum class Command { activate, start, stop, toggle };
    Q_ENUM(Command)

    using Delivery = instanceclient::Delivery;

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the per-user lock that only the running instance holds (for the life of the
    // process). Exactly one of any number of simultaneous launches gets it.
    bool acquire();
    // True when another instance answered and was asked to show itself. Waits up to waitMs for
    // an instance that holds the lock but is still starting to open its socket.
    bool notifyRunningInstance(int waitMs = 0);
    // Starts listening; commandReceived is emitted (on the main thread) for each request.
    bool listen();

    // Sends one command to the running instance and waits (at most a second) for its answer.
    // Plain sockets, no event loop (the instance client the `dictradesk` program uses).
    static Delivery sendCommand(Command command);
    static QString socketPath();
    // The command's word on the wire and on the command line ("start", ...); empty for none.
    static QByteArray commandName(Command command);
    static std::optional<Command> commandFromName(QByteArrayView name);

signals:
    void commandReceived(dictra::SingleInstance::Command command);

private:
    QLocalServer* m_server = nullptr;
    int m_lockFd = -1;
};

} // namespace dictra
