// SPDX-License-Identifier: MIT
#include "RawHttpServer.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <sys/socket.h>
#include <utility>

namespace dictra::test {

// Runs a scripted HTTP server on the event loop of one thread, so its state needs no locks. Bytes
// gather per socket in m_pending until onReadyRead finds a whole head; the early and reset modes
// act right there, while the others wait for the full body, record the request and then go to
// respond or, while hold is set, to m_held. The public answer is read when a request is handled,
// so a test sets it beforehand, and a change made during a hold applies to the held requests.
// Per-socket entries are dropped when the socket disconnects.
QByteArray RawHttpServer::Request::header(const QByteArray& name) const
{
    for (const QByteArray& line : headerLines) {
        const qsizetype colon = line.indexOf(':');
        // A line without a colon, or starting with one, is skipped. "Content-Length: 5" has its
        // colon at 14 and yields "5".
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

RawHttpServer::RawHttpServer()
{
    // Port 0 lets the system choose a free port, which port() reports.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &RawHttpServer::onNewConnection);
}

QString RawHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void RawHttpServer::onNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is drained.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        ++m_connections;
        // As children of this object the sockets can be found by openConnections and
        // dropConnections.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // The maps are keyed by pointer, and a later socket could get the same address, so no
            // entry may outlive its socket. deleteLater is used because the socket is still
            // emitting this signal.
            m_pending.remove(socket);
            m_headCounted.remove(socket);
            m_answeredEarly.remove(socket);
            socket->deleteLater();
        });
    }
}

void RawHttpServer::onReadyRead(QTcpSocket* socket)
{
    QByteArray& data = m_pending[socket];
    data += socket->readAll();
    const qsizetype headEnd = data.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    Request request;
    const QList<QByteArray> lines = data.left(headEnd).split('\n');
    request.requestLine = lines.value(0).chopped(lines.value(0).endsWith('\r') ? 1 : 0);
    for (qsizetype i = 1; i < lines.size(); ++i)
        request.headerLines.append(lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i]);
    // Without a Content-Length the value is empty and converts to 0, so the request is complete at
    // the end of its head.
    const qsizetype length = request.header("Content-Length").toLongLong();
    // readyRead can fire many times during one upload; the flag counts it once and is cleared when
    // the request completes, so the next one on a kept-alive connection counts again.
    if (!m_headCounted.value(socket)) {
        m_headCounted[socket] = true;
        ++m_uploadsStarted;
    }
    if (answer.mode == Mode::earlyLingering || answer.mode == Mode::earlyReset) {
        if (!m_headCounted.value(socket) || m_answeredEarly.contains(socket))
            return;
        m_answeredEarly.insert(socket);
        // Just the head is recorded, and body stays empty, even if some of the upload has already
        // arrived.
        request.raw = data.left(headEnd + 4);
        m_requests.append(request);
        socket->write("HTTP/1.1 " + QByteArray::number(answer.status) + " Scripted\r\nContent-Type: " +
                      answer.contentType + "\r\nContent-Length: " + QByteArray::number(answer.body.size()) +
                      "\r\nConnection: close\r\n\r\n" + answer.body);
        // abort drops what Qt still has queued, and the shutdown below bypasses that queue, so the
        // answer must reach the system first.
        socket->flush();
        const auto reset = [socket] {
            const linger hard{1, 0};
            ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            socket->abort();
        };
        if (answer.mode == Mode::earlyReset)
            return reset();
        // Half-closed: the answer and the end of it are on their way; what the client still
        // sends fills the buffers unread until the reset.
        ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
        // With a one-byte limit and no reader, Qt stops draining the socket and the system's
        // receive buffer fills up.
        socket->setReadBufferSize(1);
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        // The socket is the timer's context, so the reset is cancelled if the socket is deleted
        // first.
        QTimer::singleShot(1000, socket, reset);
        return;
    }
    if (answer.mode == Mode::resetMidUpload) {
        // With a 200-byte head and a length of 1000, the reset comes once 700 bytes are in. The
        // request counts in uploadsStarted() but is not added to requests().
        if (data.size() < headEnd + 4 + length / 2)
            return;
        m_pending.remove(socket);
        m_headCounted.remove(socket);
        const linger hard{1, 0};
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        socket->abort();
        return;
    }
    if (data.size() < headEnd + 4 + length)
        return;
    m_headCounted.remove(socket);
    request.raw = data.left(headEnd + 4 + length);
    request.body = data.mid(headEnd + 4, length);
    // Removes just this request, so bytes that belong to a following one stay in the buffer.
    data.remove(0, request.raw.size());
    m_requests.append(request);
    if (hold)
        m_held.append(socket);
    else
        respond(socket);
}

void RawHttpServer::releaseHeld()
{
    hold = false;
    // The list is emptied before answering, so no socket is answered twice. A client that left
    // during the hold has become a null QPointer and is skipped.
    const auto held = std::exchange(m_held, {});
    for (const QPointer<QTcpSocket>& socket : held) {
        if (socket)
            respond(socket);
    }
}

void RawHttpServer::respond(QTcpSocket* socket)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " Scripted\r\n";
    if (!answer.contentType.isEmpty())
        head += "Content-Type: " + answer.contentType + "\r\n";
    switch (answer.mode) {
    // onReadyRead deals with the last three modes itself; they get here when the mode is changed
    // while a request is held.
    case Mode::silent:
    case Mode::resetMidUpload:
    case Mode::earlyLingering:
    case Mode::earlyReset:
        return;
    case Mode::stall:
        socket->write(head + "Content-Length: 1000\r\n\r\n" + QByteArray(10, 'x'));
        return;
    case Mode::unsized:
        // With no length given, the close marks the end of the body. disconnectFromHost waits
        // until the queued bytes are written.
        socket->write(head + "Connection: close\r\n\r\n" + answer.body);
        socket->disconnectFromHost();
        return;
    case Mode::respond:
        socket->write(head + "Content-Length: " + QByteArray::number(answer.body.size()) +
                      "\r\nConnection: close\r\n\r\n" + answer.body);
        socket->disconnectFromHost();
        return;
    case Mode::keepAlive:
        socket->write(head + "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n" + answer.body);
        return;
    case Mode::endless: {
        socket->write(head + "Transfer-Encoding: chunked\r\n\r\n");
        const QByteArray piece = answer.body.isEmpty() ? QByteArray(8192, 'x') : answer.body;
        // The size line is hexadecimal: 8192 bytes give "2000", so the whole chunk is 8200 bytes.
        // The zero-size chunk that would end the body is never sent.
        const QByteArray chunk = QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        // Keeps about 1 MB queued: as fast as the client reads, never ending.
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket, chunk] { feedEndless(socket, chunk); });
        feedEndless(socket, chunk);
        return;
    }
    }
}

void RawHttpServer::feedEndless(QTcpSocket* socket, const QByteArray& chunk)
{
    // Tops the queue up to 1 MiB, going over by less than one chunk; later bytesWritten signals
    // refill it. The counter includes the chunk framing.
    while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 1024 * 1024) {
        socket->write(chunk);
        m_endlessBytes += chunk.size();
    }
}

int RawHttpServer::openConnections() const
{
    int open = 0;
    // A disconnected socket remains a child until its deferred deletion, hence the check of its
    // state.
    for (const QTcpSocket* socket : findChildren<QTcpSocket*>())
        open += socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    return open;
}

void RawHttpServer::dropConnections(bool reset)
{
    // findChildren returns a separate list, so sockets that disconnect during the loop do not
    // disturb it.
    for (QTcpSocket* socket : findChildren<QTcpSocket*>()) {
        if (reset) {
            // A zero linger time: the close sends a reset, not an orderly end.
            const linger hard{1, 0};
            ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            socket->abort();
        } else
            socket->disconnectFromHost();
    }
}

} // namespace dictra::test
