// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

namespace dictra::test {

// A minimal HTTP/1.1 server on 127.0.0.1 that records every request byte for byte and gives
// a scripted answer. Runs on the thread that created it (the test's main thread).
class RawHttpServer final : public QObject {
public:
    enum class Mode {
        respond,        // status, headers and the whole body, then close
        silent,         // read the request and never answer
        stall,          // headers announcing 1000 bytes, then 10 bytes and silence
        unsized,        // headers without Content-Length, the body, then close
        endless,        // chunked encoding: the body repeated as chunks for as long as the client reads
        keepAlive,      // status, headers and the whole body; the connection stays open for more
        resetMidUpload, // reads half of the upload, then resets the connection (no answer)
        earlyLingering, // answers once the headers are in and closes its side; reads nothing
                        // more, and resets the connection after a second (a lingering close)
        earlyReset,     // answers once the headers are in, then resets the connection at once
    };

    struct Answer {
        int status = 200;
        QByteArray contentType = "text/plain; charset=utf-8";
        QByteArray body;
        Mode mode = Mode::respond;
    };

    struct Request {
        QByteArray raw;
        QByteArray requestLine;
        QList<QByteArray> headerLines;
        QByteArray body;
        QByteArray header(const QByteArray& name) const; // first value, name compared case-insensitively
    };

    RawHttpServer();

    QString baseUrl() const;
    quint16 port() const { return m_server.serverPort(); }

    Answer answer;
    // While held, complete requests wait for releaseHeld() before they are answered.
    bool hold = false;
    void releaseHeld();

    int connectionCount() const { return m_connections; }
    // Connections open now.
    int openConnections() const;
    // Ends every open connection: with an orderly close, or with a reset.
    void dropConnections(bool reset);
    // Requests whose headers arrived, complete or not (a reset upload counts too).
    int uploadsStarted() const { return m_uploadsStarted; }
    // Bytes of the endless answers written so far.
    qint64 endlessBytes() const { return m_endlessBytes; }
    const QList<Request>& requests() const { return m_requests; }

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void respond(QTcpSocket* socket);
    void feedEndless(QTcpSocket* socket, const QByteArray& chunk);

    QTcpServer m_server;
    int m_connections = 0;
    qint64 m_endlessBytes = 0;
    int m_uploadsStarted = 0;
    QMap<QTcpSocket*, bool> m_headCounted;
    QSet<QTcpSocket*> m_answeredEarly;
    QList<Request> m_requests;
    QMap<QTcpSocket*, QByteArray> m_pending;
    QList<QPointer<QTcpSocket>> m_held;
};

} // namespace dictra::test
