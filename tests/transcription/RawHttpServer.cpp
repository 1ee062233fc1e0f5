#include "RawHttpServer.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <utility>

namespace dictra::test {

QByteArray RawHttpServer::Request::header(const QByteArray& name) const
{
    for (const QByteArray& line : headerLines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

RawHttpServer::RawHttpServer()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &RawHttpServer::onNewConnection);
}

QString RawHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void RawHttpServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        ++m_connections;
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_pending.remove(socket);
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
    const qsizetype length = request.header("Content-Length").toLongLong();
    if (data.size() < headEnd + 4 + length)
        return;
    request.raw = data.left(headEnd + 4 + length);
    request.body = data.mid(headEnd + 4, length);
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
    case Mode::silent:
        return;
    case Mode::stall:
        socket->write(head + "Content-Length: 1000\r\n\r\n" + QByteArray(10, 'x'));
        return;
    case Mode::unsized:
        socket->write(head + "Connection: close\r\n\r\n" + answer.body);
        socket->disconnectFromHost();
        return;
    case Mode::respond:
        socket->write(head + "Content-Length: " + QByteArray::number(answer.body.size()) +
                      "\r\nConnection: close\r\n\r\n" + answer.body);
        socket->disconnectFromHost();
        return;
    }
}

} // namespace dictra::test
