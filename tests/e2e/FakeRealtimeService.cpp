// SPDX-License-Identifier: MIT
#include "FakeRealtimeService.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>
#include <atomic>
#include <ctime>
#include <mutex>
#include <pthread.h>
#include <semaphore>

namespace dictra::e2e {

namespace {

// Runs a WebSocket endpoint and an HTTP relay behind one loopback port, with the socket work done
// on a thread that the constructor starts. A new TCP connection goes to arrived(), which looks at
// its first bytes and either hands it to the WebSocket server, whose newConnection leads to
// accept() and its event handler, or pipes it to the upstream port. The test's thread scripts the
// behaviour and reads the results through Impl, under its mutex. The port and the thread id are
// written before the constructor returns and only read afterwards, so they need no lock.
constexpr int kRate = 24000;
// Samples are 16-bit mono, two bytes each: 24000 / 10 * 2 = 4800 bytes, which is 100 ms. A commit
// with exactly that much passes.
constexpr qsizetype kMinCommitBytes = kRate / 10 * 2;
// 24000 * 2 * 3 / 10 = 14400 bytes.
constexpr qsizetype kBytesPerDelta = kRate * 2 * 3 / 10; // one word per 300 ms of audio
constexpr qsizetype kFaultAfterBytes = kRate * 2 / 2;    // 500 ms

QString send(QWebSocket* socket, const QJsonObject& event)
{
    const QString text = QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
    socket->sendTextMessage(text);
    return text;
}

// The inner type is the same for each error, the scripted server_error included, so a client can
// tell them apart only by code and message.
void sendError(QWebSocket* socket, const QString& code, const QString& message)
{
    send(socket,
         {{QStringLiteral("type"), QStringLiteral("error")},
          {QStringLiteral("error"), QJsonObject{{QStringLiteral("type"), QStringLiteral("invalid_request_error")},
                                                {QStringLiteral("code"), code},
                                                {QStringLiteral("message"), message}}}});
}

} // namespace

// The QObjects in here belong to `thread` and must be used and deleted there; other threads reach
// the scripted and recorded values through the mutex.
struct FakeRealtimeService::Impl {
    QByteArray key;
    QThread thread;
    QWebSocketServer* server = nullptr; // on `thread`
    QTcpServer* front = nullptr;        // on `thread`
    quint16 port = 0;
    // Atomic instead of guarded, because the test's thread stores it while arrived() loads it on
    // the service's thread.
    std::atomic<quint16> upstream{0};
    // Taken by the service's thread itself, so that threadCpuSeconds() can name that thread's
    // clock from another one.
    pthread_t threadId{};

    mutable std::mutex mutex; // guards everything below
    QString transcript = QStringLiteral("Meet me at the station at nine.");
    Fault fault = Fault::none;
    int completedDelayMs = 150;
    int sessions = 0;
    QByteArray audio;
    QByteArray lastUpdate;
    QStringList refusals;
    int commits = 0;
    int deltas = 0;
    int completed = 0;

    // Takes the mutex itself, and the mutex is not recursive, so a caller must not hold it. The
    // reason is noted before the error goes out: a test that has seen the error event finds it in
    // refusals(). The connection stays open unless the caller closes it.
    void refuse(QWebSocket* socket, const QString& code, const QString& why)
    {
        {
            std::lock_guard lock(mutex);
            refusals << why;
        }
        sendError(socket, code, why);
    }

    void accept(QWebSocket* socket);
    void arrived(QTcpSocket* socket);
};

void FakeRealtimeService::Impl::arrived(QTcpSocket* socket)
{
    // Decides once per connection where it goes. The request may come in pieces, so this runs
    // again on later data until enough has arrived to choose.
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        if (socket->property("routed").toBool())
            return;
        // Peeked and not read, because whoever gets the connection, the WebSocket server or the
        // upstream, needs the request from its first byte.
        const QByteArray head = socket->peek(64);
        // The prefix compared below is 16 bytes long. With "GET /v1/rea" (11 bytes, no newline)
        // the choice would be wrong, so it waits; a line end means that the request line is
        // complete, however short.
        if (head.size() < 20 && !head.contains('\n'))
            return;
        // This handler stays connected on a piped socket, next to the one that forwards data. The
        // mark keeps it from routing the same connection again.
        socket->setProperty("routed", true);
        if (head.startsWith("GET /v1/realtime")) {
            Fault f;
            {
                std::lock_guard lock(mutex);
                f = fault;
            }
            const int hold = f == Fault::slowHandshake ? 10000 : 0;
            // From here on the WebSocket server reads the socket, so this handler must no longer
            // react to its data.
            QObject::disconnect(socket, &QTcpSocket::readyRead, socket, nullptr);
            // The socket is the timer's context: if it is destroyed during the hold, the handover
            // does not happen. Without the fault the hold is 0 and the handover comes on the next
            // pass of the event loop.
            QTimer::singleShot(hold, socket, [this, socket] {
                if (server)
                    server->handleConnection(socket);
            });
            return;
        }
        // Piped both ways to the file transcription service.
        auto* up = new QTcpSocket(socket);
        // Sends what the client wrote while the upstream connection was still being made, the
        // peeked head included.
        QObject::connect(up, &QTcpSocket::connected, socket, [socket, up] { up->write(socket->readAll()); });
        // Data that comes before the upstream is connected is left in the socket's buffer, and the
        // connected handler above flushes it.
        QObject::connect(socket, &QTcpSocket::readyRead, up, [socket, up] {
            if (up->state() == QAbstractSocket::ConnectedState)
                up->write(socket->readAll());
        });
        QObject::connect(up, &QTcpSocket::readyRead, socket, [socket, up] { socket->write(up->readAll()); });
        QObject::connect(up, &QTcpSocket::disconnected, socket, [socket] { socket->disconnectFromHost(); });
        // `up` is a child of the socket, so deleting the socket frees both ends.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, up] {
            up->disconnectFromHost();
            socket->deleteLater();
        });
        up->connectToHost(QHostAddress::LocalHost, upstream.load());
    });
}

// Checks the finished handshake, then answers the session's events. The WebSocket upgrade has
// already succeeded here, so a refused client sees an open connection, an error event and then a
// close, not an HTTP error status.
void FakeRealtimeService::Impl::accept(QWebSocket* socket)
{
    const QNetworkRequest request = socket->request();
    const QUrl url = request.url();
    const QByteArray urlText = url.toEncoded();
    // Wider than the exact key: "key" or "authorization" in any case, or "sk-", anywhere in the
    // URL counts, so a parameter such as api_key=x is refused too.
    const bool keyInUrl = urlText.contains(key) || urlText.toLower().contains("key") ||
                          urlText.toLower().contains("authorization") || urlText.contains("sk-");
    // The query is compared as a whole, so an additional parameter is refused like a missing one.
    if (keyInUrl || url.path() != QLatin1String("/v1/realtime") ||
        QUrlQuery(url).toString() != QLatin1String("intent=transcription") ||
        request.rawHeader("Authorization") != "Bearer " + key) {
        refuse(socket, QStringLiteral("invalid_api_key"),
               keyInUrl ? QStringLiteral("key in the URL")
                        : QStringLiteral("handshake refused: ") + QString::fromLatin1(urlText));
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
        socket->deleteLater();
        return;
    }
    {
        std::lock_guard lock(mutex);
        ++sessions;
    }
    // State of one connection. Only the service's thread touches it, so it has no lock; the
    // handlers hold it by shared_ptr, which keeps it alive for a completed event still waiting on
    // its timer.
    struct Session {
        bool configured = false;
        qint64 bytes = 0;     // in the buffer
        qint64 deltaMark = 0; // audio bytes at the last delta
        int word = 0;
        bool faulted = false;
        QString itemId = QStringLiteral("item_1");
    };
    auto session = std::make_shared<Session>();
    send(socket, {{QStringLiteral("type"), QStringLiteral("session.created")},
                  {QStringLiteral("session"), QJsonObject{{QStringLiteral("type"), QStringLiteral("transcription")}}}});
    QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [this, socket, session](const QString& text) {
        const QJsonObject event = QJsonDocument::fromJson(text.toUtf8()).object();
        const QString type = event.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("session.update")) {
            const QJsonObject s = event.value(QStringLiteral("session")).toObject();
            const QJsonObject input =
                s.value(QStringLiteral("audio")).toObject().value(QStringLiteral("input")).toObject();
            const QJsonObject format = input.value(QStringLiteral("format")).toObject();
            const QJsonObject transcription = input.value(QStringLiteral("transcription")).toObject();
            {
                std::lock_guard lock(mutex);
                // Kept before the checks, so sessionUpdate() also shows an update that was
                // refused.
                lastUpdate = text.toUtf8();
            }
            if (s.value(QStringLiteral("type")).toString() != QLatin1String("transcription"))
                return refuse(socket, QStringLiteral("invalid_value"), QStringLiteral("not a transcription session"));
            if (format.value(QStringLiteral("type")).toString() != QLatin1String("audio/pcm") ||
                format.value(QStringLiteral("rate")).toInt() != kRate)
                return refuse(socket, QStringLiteral("invalid_value"), QStringLiteral("wrong audio format or rate"));
            if (transcription.value(QStringLiteral("model")).toString() != QLatin1String("gpt-live-transcribe"))
                return refuse(socket, QStringLiteral("invalid_value"), QStringLiteral("wrong model"));
            // Leaving turn_detection out is refused as well: it must be there and be null.
            if (!input.contains(QStringLiteral("turn_detection")) ||
                !input.value(QStringLiteral("turn_detection")).isNull())
                return refuse(socket, QStringLiteral("invalid_value"), QStringLiteral("turn detection not off"));
            // Reached only when the checks above have passed. A refused update does not set it,
            // and audio after it is still refused.
            session->configured = true;
            send(socket, {{QStringLiteral("type"), QStringLiteral("session.updated")}, {QStringLiteral("session"), s}});
        } else if (type == QLatin1String("input_audio_buffer.append")) {
            // Refused audio is neither counted nor added to audio().
            if (!session->configured)
                return refuse(socket, QStringLiteral("session_not_configured"),
                              QStringLiteral("audio before session.update"));
            const QByteArray pcm = QByteArray::fromBase64(event.value(QStringLiteral("audio")).toString().toLatin1());
            session->bytes += pcm.size();
            QStringList words;
            Fault f;
            {
                // Script and fault are copied under the lock and used after it, so nothing is sent
                // while the mutex is held. They are read afresh for each append, so a change by
                // the test takes effect in the middle of a session.
                std::lock_guard lock(mutex);
                audio += pcm;
                words = transcript.split(QLatin1Char(' '), Qt::SkipEmptyParts);
                f = fault;
            }
            // Fires once per session, at 24000 bytes. With appends of 4800 bytes that is the
            // fifth; the third (14400 bytes) has already brought the first word. The append that
            // triggers it is in audio() but brings no delta.
            if (!session->faulted && session->bytes >= kFaultAfterBytes &&
                (f == Fault::closeMidStream || f == Fault::errorEvent)) {
                session->faulted = true;
                if (f == Fault::errorEvent) {
                    sendError(socket, QStringLiteral("server_error"), QStringLiteral("The server had an error"));
                } else {
                    // Drops the connection with no closing handshake, as a lost network would.
                    socket->abort();
                }
                return;
            }
            // At most one word per append, however large: a single append of 28800 bytes still
            // sends one. With appends of 4800 bytes, "Meet" goes out at 14400 bytes and " me" at
            // 28800.
            if (session->bytes - session->deltaMark >= kBytesPerDelta && session->word < words.size()) {
                session->deltaMark = session->bytes;
                const int word = session->word++;
                // The space leads each word but the first, so the deltas joined together give the
                // text with single spaces.
                const QString delta = (word ? QStringLiteral(" ") : QString()) + words[word];
                send(socket,
                     {{QStringLiteral("type"), QStringLiteral("conversation.item.input_audio_transcription.delta")},
                      {QStringLiteral("item_id"), session->itemId},
                      {QStringLiteral("delta"), delta}});
                // Counted after the send, so a client may have the event a moment before
                // deltasSent() shows it.
                std::lock_guard lock(mutex);
                ++deltas;
            }
        } else if (type == QLatin1String("input_audio_buffer.commit")) {
            // This also covers a commit before session.update: no audio has been accepted then, so
            // the count is 0.
            if (session->bytes < kMinCommitBytes)
                return refuse(socket, QStringLiteral("input_audio_buffer_commit_empty"),
                              QStringLiteral("commit with less than 100 ms of audio"));
            int delay;
            Fault f;
            QString answer;
            {
                // The answer and its delay are fixed at the commit; setTranscript() or
                // setCompletedDelayMs() during the wait does not change this one.
                std::lock_guard lock(mutex);
                ++commits;
                delay = completedDelayMs;
                f = fault;
                answer = transcript;
            }
            session->bytes = 0;
            send(socket, {{QStringLiteral("type"), QStringLiteral("input_audio_buffer.committed")},
                          {QStringLiteral("previous_item_id"), QJsonValue::Null},
                          {QStringLiteral("item_id"), session->itemId}});
            if (f == Fault::neverCompletes)
                return;
            // Tied to the socket: if the client leaves before the delay is over and the socket is
            // deleted, nothing is sent or counted.
            QTimer::singleShot(delay, socket, [this, socket, session, answer] {
                send(socket,
                     {{QStringLiteral("type"), QStringLiteral("conversation.item.input_audio_transcription.completed")},
                      {QStringLiteral("item_id"), session->itemId},
                      {QStringLiteral("content_index"), 0},
                      {QStringLiteral("transcript"), answer}});
                std::lock_guard lock(mutex);
                ++completed;
            });
        } else {
            refuse(socket, QStringLiteral("invalid_event"), QStringLiteral("unknown event ") + type);
        }
    });
}

// Returns only when the port is known and the front has been set up, so port() and baseUrl() can
// be used at once. If listening fails, the port stays 0.
FakeRealtimeService::FakeRealtimeService(QByteArray expectedKey) : d(std::make_unique<Impl>())
{
    d->key = std::move(expectedKey);
    d->thread.setObjectName(QStringLiteral("fake-realtime"));
    d->thread.start();
    std::binary_semaphore ready(0);
    QObject* context = new QObject;
    // A call invoked on an object runs in that object's thread. The move makes the setup run on
    // the service's thread, so the servers created there belong to it.
    context->moveToThread(&d->thread);
    QMetaObject::invokeMethod(context, [this, &ready, context] {
        d->threadId = pthread_self();
        // This server never listens itself; it gets its connections from arrived().
        d->server = new QWebSocketServer(QStringLiteral("fake-realtime"), QWebSocketServer::NonSecureMode);
        // One signal may stand for several waiting connections, so the queue is emptied until it
        // gives null.
        QObject::connect(d->server, &QWebSocketServer::newConnection, d->server, [this] {
            while (QWebSocket* socket = d->server->nextPendingConnection())
                d->accept(socket);
        });
        // A child of the server, so that the destructor's single delete takes down both.
        d->front = new QTcpServer(d->server);
        if (d->front->listen(QHostAddress::LocalHost, 0))
            d->port = d->front->serverPort();
        QObject::connect(d->front, &QTcpServer::newConnection, d->front, [this] {
            while (QTcpSocket* socket = d->front->nextPendingConnection())
                d->arrived(socket);
        });
        delete context;
        ready.release();
    });
    ready.acquire();
}

// The server is deleted on its own thread, where its sockets live, and that needs the event loop
// still running: so first the delete, then quit. The wait comes last, because a QThread must not
// be destroyed while it runs.
FakeRealtimeService::~FakeRealtimeService()
{
    std::binary_semaphore done(0);
    QMetaObject::invokeMethod(d->server, [this, &done] {
        delete d->server;
        d->server = nullptr;
        done.release();
    });
    done.acquire();
    d->thread.quit();
    d->thread.wait();
}

// Read when a request is routed, so it holds for later connections and leaves those already piped
// alone.
void FakeRealtimeService::setHttpUpstream(quint16 port)
{
    d->upstream.store(port);
}

quint16 FakeRealtimeService::port() const
{
    return d->port;
}

QByteArray FakeRealtimeService::baseUrl() const
{
    return "http://127.0.0.1:" + QByteArray::number(d->port);
}

void FakeRealtimeService::setTranscript(const QString& text)
{
    std::lock_guard lock(d->mutex);
    d->transcript = text;
}

// Looked up at the handshake, at each append and at the commit, so a fault must be set before the
// step it is to disturb.
void FakeRealtimeService::setFault(Fault fault)
{
    std::lock_guard lock(d->mutex);
    d->fault = fault;
}

void FakeRealtimeService::setCompletedDelayMs(int ms)
{
    std::lock_guard lock(d->mutex);
    d->completedDelayMs = ms;
}

// Transcript, fault and delay stay as set. A session still open keeps its own byte and word counts
// and goes on adding to the totals from zero.
void FakeRealtimeService::clear()
{
    std::lock_guard lock(d->mutex);
    d->sessions = 0;
    d->audio.clear();
    d->lastUpdate.clear();
    d->refusals.clear();
    d->commits = d->deltas = d->completed = 0;
}

int FakeRealtimeService::sessions() const
{
    std::lock_guard lock(d->mutex);
    return d->sessions;
}

QByteArray FakeRealtimeService::audio() const
{
    std::lock_guard lock(d->mutex);
    return d->audio;
}

QByteArray FakeRealtimeService::sessionUpdate() const
{
    std::lock_guard lock(d->mutex);
    return d->lastUpdate;
}

QStringList FakeRealtimeService::refusals() const
{
    std::lock_guard lock(d->mutex);
    return d->refusals;
}

int FakeRealtimeService::commits() const
{
    std::lock_guard lock(d->mutex);
    return d->commits;
}

int FakeRealtimeService::deltasSent() const
{
    std::lock_guard lock(d->mutex);
    return d->deltas;
}

int FakeRealtimeService::completedSent() const
{
    std::lock_guard lock(d->mutex);
    return d->completed;
}

// Puts a 44-byte header before the samples: PCM, one channel, 16 bits. audio() takes the lock and
// returns a copy, so the header and the data agree even while a session is still appending.
QByteArray FakeRealtimeService::audioAsWav() const
{
    const QByteArray pcm = audio();
    QByteArray wav;
    // WAV numbers are little-endian whatever the machine: 24000 is 0x5DC0 and is written C0 5D 00
    // 00.
    const auto u32 = [&wav](quint32 v) {
        for (int i = 0; i < 4; ++i)
            wav.append(char((v >> (8 * i)) & 0xff));
    };
    const auto u16 = [&wav](quint16 v) {
        wav.append(char(v & 0xff));
        wav.append(char(v >> 8));
    };
    wav.append("RIFF");
    // Counts what follows this field: 36 more header bytes and the samples. One second of audio is
    // 48000 bytes, so 48036.
    u32(quint32(36 + pcm.size()));
    wav.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(kRate);
    // Bytes per second, two per sample: 48000.
    u32(kRate * 2);
    u16(2);
    u16(16);
    wav.append("data");
    u32(quint32(pcm.size()));
    return wav + pcm;
}

// Reads the CPU clock of the service's thread from the caller's, which needs that thread to be
// still running. If the clock cannot be had, the result is 0.
double FakeRealtimeService::threadCpuSeconds() const
{
    clockid_t clock;
    if (pthread_getcpuclockid(d->threadId, &clock) != 0)
        return 0;
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace dictra::e2e
