// SPDX-License-Identifier: MIT
#include "InstanceClient.h"

#include "core/UniqueFd.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace dictra::instanceclient {
namespace {

using Clock = std::chrono::steady_clock;

// While the instance's queue of connections is full (it is stalled), connecting again this often.
constexpr int kConnectRetryMs = 5;

struct CommandWord {
    Command command;
    std::string_view word;
};
// Both directions scan this one table. A Command without a row here would make commandWord()
// return an empty word, and send() would then write a bare newline.
constexpr std::array kCommandWords = {
    CommandWord{Command::activate, "activate"},
    CommandWord{Command::start, "start"},
    CommandWord{Command::stop, "stop"},
    CommandWord{Command::toggle, "toggle"},
    CommandWord{Command::pasteLast, "paste-last"},
    CommandWord{Command::editStart, "edit-start"},
    CommandWord{Command::editStop, "edit-stop"},
    CommandWord{Command::editToggle, "edit-toggle"},
};

// Rounds up, because waitFor() takes 0 for the deadline: 0.3 ms left gives 1, not 0. A deadline
// already past is clamped to 0, since poll() would take a negative timeout as "wait without
// limit".
int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<decltype(left)>(0, left));
}

// Waits until the socket is ready for events (or has failed or hung up); false at the deadline.
bool waitFor(int fd, short events, Clock::time_point deadline)
{
    // The time left is computed anew on each pass, so a signal that interrupts poll() does not
    // lengthen the wait. A poll() that times out also comes back here and leaves through the zero
    // check.
    for (;;) {
        const int left = remainingMs(deadline);
        if (left == 0)
            return false;
        pollfd ready{fd, events, 0};
        const int result = ::poll(&ready, 1, left);
        if (result > 0)
            return true;
        if (result < 0 && errno != EINTR)
            return true; // the next call on the socket reports the error
    }
}

void setProblem(std::string* problem, std::string text)
{
    if (problem)
        *problem = std::move(text);
}

} // namespace

// With FolderUse::find a missing folder is not an error: the path comes back all the same, and
// connect() in send() then fails with ENOENT, which means notRunning.
Expected<std::string, std::string> socketPath(FolderUse use)
{
    Expected<std::string, std::string> folder = instanceFolder(use);
    if (!folder)
        return folder;
    return folder.value() + "/" + std::string(kSocketName);
}

// The view points at a string literal in the table, so it stays valid for the whole run. A value
// without a row gives an empty view.
std::string_view commandWord(Command command)
{
    for (const CommandWord& entry : kCommandWords) {
        if (entry.command == command)
            return entry.word;
    }
    return {};
}

// The match is exact and case-sensitive: "stop" is found, "Stop" and "stop\n" are not, so a caller
// that reads from the wire has to strip the newline first.
std::optional<Command> commandFromWord(std::string_view word)
{
    for (const CommandWord& entry : kCommandWords) {
        if (word == entry.word)
            return entry.command;
    }
    return std::nullopt;
}

Delivery send(Command command, std::string* problem)
{
    // One deadline for everything: a stalled instance must never hold a key binding's command.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kAnswerDeadlineMs);
    const Expected<std::string, std::string> path = socketPath(FolderUse::find);
    if (!path) {
        setProblem(problem, path.error());
        return Delivery::failed;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The comparison is >= to keep one byte for the terminating zero, which comes from the
    // zero-initialised address. With Linux's 108-byte sun_path the longest path accepted is 107
    // bytes.
    if (path.value().size() >= sizeof(address.sun_path)) {
        setProblem(problem, "the socket path " + path.value() + " is too long");
        return Delivery::failed;
    }
    std::memcpy(address.sun_path, path.value().data(), path.value().size());

    // Non-blocking, so that connect, send and read return at once and the waiting happens in
    // poll(), where the deadline bounds it.
    const UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.get() < 0) {
        setProblem(problem, std::string("cannot make a socket: ") + std::strerror(errno));
        return Delivery::failed;
    }
    const auto* target = reinterpret_cast<const sockaddr*>(&address);
    // Only a full queue leads to another connect(), on the same socket. Every other failure either
    // returns or, once a pending connection has completed, leaves the loop.
    while (::connect(socket.get(), target, sizeof(address)) != 0) {
        if (errno == ENOENT || errno == ECONNREFUSED)
            return Delivery::notRunning; // no socket, or one left by a process that ended
        if (errno == EAGAIN) {
            // The instance's queue of connections is full: it does not accept, and a unix socket
            // cannot wait for room without blocking. Try again until the deadline.
            const int left = remainingMs(deadline);
            // The pause below is cut to the time left: with 3 ms to go it sleeps 3 ms, not
            // kConnectRetryMs.
            if (left == 0)
                return Delivery::noAnswer;
            ::poll(nullptr, 0, std::min(left, kConnectRetryMs));
            continue;
        }
        // An interrupted connect() goes on in the background just like one in progress, so it is
        // not called again: the socket turns writable when it is settled, and SO_ERROR holds the
        // result.
        if (errno == EINPROGRESS || errno == EINTR) {
            if (!waitFor(socket.get(), POLLOUT, deadline))
                return Delivery::noAnswer;
            int error = 0;
            socklen_t length = sizeof(error);
            ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length);
            if (error == 0)
                break;
            // Copied into errno so that the check here and the message below the branch treat a
            // late failure like an immediate one.
            errno = error;
            if (errno == ENOENT || errno == ECONNREFUSED)
                return Delivery::notRunning;
        }
        setProblem(problem, "cannot connect to " + path.value() + ": " + std::strerror(errno));
        return Delivery::failed;
    }

    const std::string line = std::string(commandWord(command)) + '\n';
    size_t sent = 0;
    while (sent < line.size()) {
        // MSG_NOSIGNAL turns a connection closed by the other side into an EPIPE error; without it
        // SIGPIPE would end the program before it could report anything. A partial write advances
        // sent, and EINTR matches no branch and simply tries again.
        const ssize_t wrote = ::send(socket.get(), line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (wrote > 0) {
            sent += static_cast<size_t>(wrote);
        } else if (wrote < 0 && errno == EAGAIN) {
            if (!waitFor(socket.get(), POLLOUT, deadline))
                return Delivery::noAnswer;
        } else if (wrote < 0 && errno != EINTR) {
            setProblem(problem, std::string("DictraDesk closed the connection: ") + std::strerror(errno));
            return Delivery::failed;
        }
    }

    // The instance answers once the command is in its hands.
    std::string answer;
    // A stream may deliver the answer in pieces, for example "o" and then "k\n", so bytes are
    // gathered until there are as many as kAnswer has.
    while (answer.size() < kAnswer.size()) {
        if (!waitFor(socket.get(), POLLIN, deadline))
            return Delivery::noAnswer;
        char buffer[16];
        const ssize_t got = ::read(socket.get(), buffer, sizeof(buffer));
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // End of file or a read error ends the loop with a short answer, which cannot start with
        // kAnswer and so ends as failed.
        if (got <= 0)
            break;
        answer.append(buffer, static_cast<size_t>(got));
    }
    if (answer.starts_with(kAnswer))
        return Delivery::delivered;
    setProblem(problem, "DictraDesk closed the connection without taking the command");
    return Delivery::failed;
}

int runCommand(Command command)
{
    std::string problem;
    // Only failed makes use of problem; the other outcomes have fixed texts. It leaves the switch
    // to build its message below.
    switch (send(command, &problem)) {
    case Delivery::delivered:
        return 0;
    case Delivery::notRunning:
        std::fputs("dictradesk: DictraDesk is not running. Start it first (run 'dictradesk' or open it from your "
                   "applications), then use this command.\n",
                   stderr);
        return 1;
    case Delivery::noAnswer:
        std::fputs("dictradesk: DictraDesk did not answer within a second; it may be busy or stopped. If it stays "
                   "so, quit it and start it again.\n",
                   stderr);
        return 1;
    case Delivery::failed:
        break;
    }
    const std::string message = "dictradesk: cannot reach DictraDesk: " + problem + "\n";
    std::fputs(message.c_str(), stderr);
    return 1;
}

} // namespace dictra::instanceclient
