// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace dictra::soak {

// What the speech-to-text stand-in does with one request.
enum class Fault {
    ok,             // 200 with a line of text
    serverError,    // 500 with a JSON error document
    unauthorized,   // 401
    rateLimited,    // 429
    resetMidUpload, // reads part of the upload, then resets the connection
    lateAnswer,     // reads the upload, answers 200 only after the client's deadline
    notUtf8,        // 200 whose body is not UTF-8
    empty,          // 200 with an empty body
    blank,          // 200 whose body is white space only
    trickle,        // 200 whose body arrives a byte at a time, within the deadline
    refused,        // nothing listens on the port: the connection is refused (see setRefusing)
    hold,           // reads the upload and never answers (until the server stops)
};
inline constexpr int kFaultCount = int(Fault::hold) + 1;
const char* faultName(Fault fault);

struct FaultTimings {
    std::chrono::milliseconds lateBy{1300};    // the late answer's delay after the upload
    std::chrono::milliseconds trickleStep{15}; // pause between the trickled bytes
};

// A small HTTP/1.1 server on 127.0.0.1 with plain sockets, on threads of its own, so that it
// answers while the test's main thread waits, and can reset a connection in the middle of an
// upload (which a ready-made server library does not offer). Every connection is answered
// and closed ("Connection: close").
class FaultServer final {
public:
    // choose is called once per request, on a server thread, under the server's lock.
    using Chooser = std::function<Fault(int requestIndex)>;

    explicit FaultServer(Chooser choose, FaultTimings timings = {});
    ~FaultServer();

    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    bool listening() const { return m_port != 0; }
    QString baseUrl() const;

    // While refusing, nothing listens on the port, so that every connection to it is refused;
    // afterwards the server listens on the same port again. Returns once the change is made
    // (false when the port could not be taken again).
    bool setRefusing(bool refusing);

    // From now on a connection that carries no request yet is, with this chance, closed by the
    // server once it has been idle for a random time up to maxIdle (a keep-alive limit, or a NAT
    // box forgetting the connection).
    void setIdleCloses(double chance, std::chrono::milliseconds maxIdle, quint32 seed);
    // Connections the server closed before any byte of a request arrived on them: those closed
    // as idle (setIdleCloses) and those closed when it began refusing.
    int idleCloses() const { return m_idleCloses.load(); }

    int requestCount() const { return m_requests.load(); }
    // The Authorization header and the body of the last request whose upload was read whole.
    QByteArray lastAuthorization() const;
    QByteArray lastBody() const;
    // The file name of the last complete upload's "file" part.
    QString lastFileName() const;

private:
    struct Connection {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void acceptLoop();
    // Opens or closes the listening socket as setRefusing asked (accept thread).
    void applyRefusal();
    void serve(int fd);
    void reapFinished();

    Chooser m_choose;
    FaultTimings m_timings;
    int m_listenFd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::atomic<int> m_idleCloses{0};
    double m_idleCloseChance = 0; // under m_mutex, with the two below
    std::chrono::milliseconds m_maxIdle{0};
    std::mt19937 m_idleRng;
    std::mutex m_listenMutex;
    std::condition_variable m_listenChanged;
    bool m_refuseWanted = false;
    bool m_refusing = false;
    int m_idleConnections = 0;            // accepted, no bytes yet
    std::atomic<bool> m_closeIdle{false}; // refusing: idle connections close
    mutable std::mutex m_mutex;
    QByteArray m_lastAuthorization;
    QByteArray m_lastBody;
    std::vector<Connection> m_connections;
    std::thread m_acceptThread;
};

} // namespace dictra::soak
