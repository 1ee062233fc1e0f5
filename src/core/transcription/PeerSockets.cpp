// SPDX-License-Identifier: MIT
#include "PeerSockets.h"

#include <QHostAddress>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace dictra::transcription_detail {
namespace {

// The most of a waiting answer looked at: its head and the capped body.
constexpr qsizetype kPeekBytes = 8 * 1024 + kEarlyAnswerBodyBytes;

} // namespace

// Walks this process's open descriptors and calls fn for each connected TCP socket whose peer has
// one of the ports and, if given, the address. The descriptors are only lent: their owners go on
// using them, so fn must not close them. If the directory cannot be opened, fn is not called.
void forEachPeerSocket(const QList<quint16>& ports, const QString& addressLiteral, const std::function<void(int)>& fn)
{
    // Text that is no IP address, such as a host name, gives a null address, which switches the
    // address test below off.
    const QHostAddress wanted(addressLiteral);
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", which are no numbers, and the descriptor this walk itself holds
        // open.
        if (end == entry->d_name || *end != '\0' || fd == ::dirfd(dir))
            continue;
        struct stat st {};
        if (::fstat(int(fd), &st) != 0 || !S_ISSOCK(st.st_mode))
            continue;
        int type = 0;
        socklen_t typeLength = sizeof type;
        if (::getsockopt(int(fd), SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_STREAM)
            continue;
        sockaddr_storage peer{};
        socklen_t peerLength = sizeof peer;
        // Fails for sockets without a peer, such as listening ones.
        if (::getpeername(int(fd), reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
            continue;
        if (peer.ss_family != AF_INET && peer.ss_family != AF_INET6)
            continue;
        const QHostAddress address(reinterpret_cast<const sockaddr*>(&peer));
        const quint16 port = peer.ss_family == AF_INET ? ntohs(reinterpret_cast<const sockaddr_in&>(peer).sin_port)
                                                       : ntohs(reinterpret_cast<const sockaddr_in6&>(peer).sin6_port);
        if (!ports.contains(port))
            continue;
        if (!wanted.isNull() && !address.isEqual(wanted, QHostAddress::TolerantConversion))
            continue;
        fn(int(fd));
    }
    ::closedir(dir);
}

int peerSocketsClosedByPeer(const QList<quint16>& ports, const QString& addressLiteral)
{
    int closed = 0;
    forEachPeerSocket(ports, addressLiteral, [&closed](int fd) {
        char byte = 0;
        // Peeking leaves the byte for the socket's owner, and the call does not wait. A result of
        // 0 means the peer closed and nothing is left to read; an idle open connection fails with
        // EAGAIN and is not counted.
        const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0 || (n < 0 && (errno == ECONNRESET || errno == EPIPE || errno == ENOTCONN)))
            ++closed;
    });
    return closed;
}

std::optional<EarlyAnswer> parseEarlyAnswer(const QByteArray& bytes)
{
    if (!bytes.startsWith("HTTP/1."))
        return std::nullopt;
    // Without the blank line the head is incomplete; a later peek sees the same bytes again,
    // together with those that followed.
    const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    const QList<QByteArray> lines = bytes.left(headEnd).split('\n');
    const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
    bool ok = false;
    // value(1) is empty when the line has no second word, and the conversion then fails.
    const int status = statusLine.value(1).toInt(&ok);
    if (!ok || status < 400 || status > 599)
        return std::nullopt; // 1xx (100 Continue) and the rest: the client reads those itself
    EarlyAnswer answer;
    answer.status = status;
    std::optional<qint64> length;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-type")
            answer.contentType = value;
        else if (name == "content-length") {
            // A length that is negative or no number is treated as not given.
            const qint64 declared = value.toLongLong(&ok);
            if (ok && declared >= 0)
                length = declared;
        }
    }
    const QByteArray body = bytes.mid(headEnd + 4);
    // With a declared length of 200 and 150 bytes here, there is no answer yet. A length above the
    // cap waits only for the cap; with none declared, whatever has arrived is taken.
    const qint64 wanted = std::min<qint64>(length.value_or(kEarlyAnswerBodyBytes), kEarlyAnswerBodyBytes);
    if (body.size() < wanted && length)
        return std::nullopt; // the rest of it is still on its way
    answer.body = body.left(wanted);
    return answer;
}

std::optional<EarlyAnswer> peekEarlyAnswer(const QList<quint16>& ports, const QString& addressLiteral)
{
    std::optional<EarlyAnswer> found;
    forEachPeerSocket(ports, addressLiteral, [&found](int fd) {
        // The walk cannot be stopped early, so the first answer found is kept and later sockets
        // are passed over.
        if (found)
            return;
        QByteArray bytes(kPeekBytes, Qt::Uninitialized);
        const ssize_t n = ::recv(fd, bytes.data(), size_t(bytes.size()), MSG_PEEK | MSG_DONTWAIT);
        if (n <= 0)
            return;
        // Cuts off the uninitialised rest of the buffer before it is parsed.
        bytes.truncate(qsizetype(n));
        found = parseEarlyAnswer(bytes);
    });
    return found;
}

} // namespace dictra::transcription_detail
