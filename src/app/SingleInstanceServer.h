// SPDX-License-Identifier: MIT
#pragma once

#include "app/front/InstanceClient.h"
#include "core/Expected.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <sys/types.h>
#include <variant>
#include <vector>

class QSocketNotifier;

namespace dictra {

// The listening side of the instance's socket: one short line per connection ("stop\n"), answered
// "ok\n" and then acted on. It never goes deaf: a client that sends nothing within half a second
// is closed, at most kMaxClients are open at once (a new one closes the oldest), and running out
// of file descriptors refuses one connection instead of closing the listener. A command whose
// client has gone by the time it is answered (it gave up waiting) is not acted on: the client
// said it failed. Nothing here wakes the process while no client talks to it.
class SingleInstanceServer final : public QObject {
    Q_OBJECT

public:
    static constexpr int kSilenceMs = 500;
    static constexpr size_t kMaxClients = 32;

    explicit SingleInstanceServer(QObject* parent = nullptr);
    // Closes every connection and removes the socket file while it is still this server's.
    ~SingleInstanceServer() override;

    // Listens at path, replacing whatever is there in one step (a socket is bound beside it and
    // renamed over it). A socket listened on before is emptied of waiting connections and closed.
    // Plain POSIX: callable before the application object exists.
    Expected<std::monostate, QString> listenAt(const QString& path);
    // Starts answering (on the thread of the event loop); connections wait in the queue until then.
    void serve();
    // True while the socket's path still names the socket listened on.
    bool ownsPath() const;
    QString path() const { return m_path; }

signals:
    void commandReceived(dictra::instanceclient::Command command);
    // The listening socket failed for good; listenAt() again makes a new one.
    void listenerFailed();

private:
    struct Client {
        int fd = -1;
        QSocketNotifier* notifier = nullptr;
        QByteArray received;
        QDeadlineTimer silence;
    };

    void watchListener();
    void acceptClients();
    void acceptFrom(int listenFd, int atMost);
    bool refuseOneConnection(int listenFd);
    void addClient(int fd);
    void readClient(int fd);
    void closeClient(size_t index);
    void closeSilentClients();
    void armSilenceTimer();

    QString m_path;
    int m_listenFd = -1;
    dev_t m_socketDevice = 0;
    ino_t m_socketInode = 0;
    QSocketNotifier* m_listenNotifier = nullptr;
    int m_spareFd = -1; // given up for a moment to refuse a connection when the descriptors ran out
    bool m_serving = false;
    std::vector<Client> m_clients; // oldest first
    QTimer m_silenceTimer;
};

} // namespace dictra
