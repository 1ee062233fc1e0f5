// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace dictra::transcription_detail {

// This process's TCP sockets connected to the service, seen from outside Qt's HTTP client,
// which offers no access to the sockets it owns. A socket is to the service when its peer port
// is one of `ports` (and its peer address is addressLiteral, unless that is not an address).

// Calls fn with each such socket's descriptor.
void forEachPeerSocket(const QList<quint16>& ports, const QString& addressLiteral, const std::function<void(int)>& fn);

// How many of them the peer has closed (an end of stream or a reset is waiting to be read): a
// connection kept for reuse that the server (or a NAT box on the way) closed while it was idle.
int peerSocketsClosedByPeer(const QList<quint16>& ports, const QString& addressLiteral);

// An HTTP/1.x error answer (status 400 or more) waiting whole in the receive queue of one of
// them, looked at without taking it. Qt's HTTP client reads no answer while it is still writing
// the request, so an answer the server gave early waits there; a reset purges it. Plain HTTP
// only: over TLS the waiting bytes are encrypted.
struct EarlyAnswer {
    int status = 0;
    QByteArray contentType;
    QByteArray body; // at most kEarlyAnswerBodyBytes
};
inline constexpr qsizetype kEarlyAnswerBodyBytes = 16 * 1024;
std::optional<EarlyAnswer> peekEarlyAnswer(const QList<quint16>& ports, const QString& addressLiteral);

// Reads an answer's head and body from the bytes given; nothing unless they hold a whole
// error answer (its head, and its body as far as its Content-Length or the cap).
std::optional<EarlyAnswer> parseEarlyAnswer(const QByteArray& bytes);

} // namespace dictra::transcription_detail
