// SPDX-License-Identifier: MIT
#include "InstanceClient.h"

#include "BuildInfo.h"
#include "core/UniqueFd.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace dictra::instanceclient {
namespace {

// Works out where the running instance's socket lies and makes one blocking request over it.
// runCommand() turns the result of send() into a message and exit code; send() connects to
// socketPath(), writes a word and a newline, and waits for the answer. Nothing is cached: the path
// is derived from the environment and user on each call, so both processes must see the same
// values to meet.
constexpr int kAnswerWaitMs = 1000;

struct CommandWord {
    Command command;
    std::string_view word;
};
// Both lookups read this table; a command without a row would be sent as an empty word and never
// be recognised.
constexpr std::array kCommandWords = {
    CommandWord{Command::activate, "activate"},
    CommandWord{Command::start, "start"},
    CommandWord{Command::stop, "stop"},
    CommandWord{Command::toggle, "toggle"},
};

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string temporaryDirectory()
{
    // Trailing slashes go, but a lone "/" stays: "/var/tmp//" becomes "/var/tmp".
    std::string dir = environment("TMPDIR");
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir.empty() ? std::string("/tmp") : dir;
}

std::string userName()
{
    const uid_t uid = ::geteuid();
    std::vector<char> buffer(4096);
    passwd entry{};
    passwd* found = nullptr;
    // The name points into the local buffer, so it is copied on return. A failed lookup, or an
    // entry too large for the buffer, falls back to the numeric id.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return std::to_string(uid);
}

// A folder only this user can enter: owned by them, no access for group or others.
bool isPrivateFolder(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return false;
    // The permission bits must match exactly: 0750 is refused, and so is 0500.
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700;
}

} // namespace

std::string runtimeDirectory()
{
    const std::string fromEnvironment = environment("XDG_RUNTIME_DIR");
    if (!fromEnvironment.empty() && isPrivateFolder(fromEnvironment))
        return fromEnvironment;
    const std::string own = temporaryDirectory() + "/runtime-" + userName();
    // An existing folder is accepted at this point; the check below then decides whether its owner
    // and mode will do.
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST)
        return temporaryDirectory();
    return isPrivateFolder(own) ? own : temporaryDirectory();
}

std::string socketPath()
{
    // The user id keeps the names of different users apart when the folder is the shared temporary
    // one.
    return runtimeDirectory() + "/" + build::appId + "-" + std::to_string(::getuid()) + ".sock";
}

std::string_view commandWord(Command command)
{
    for (const CommandWord& entry : kCommandWords) {
        if (entry.command == command)
            return entry.word;
    }
    return {};
}

std::optional<Command> commandFromWord(std::string_view word)
{
    for (const CommandWord& entry : kCommandWords) {
        if (word == entry.word)
            return entry.command;
    }
    return std::nullopt;
}

Delivery send(Command command)
{
    const std::string path = socketPath();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte must remain for the terminating zero, which the zeroed address already supplies:
    // with a 108-byte sun_path, 107 characters fit and 108 are refused.
    if (path.size() >= sizeof(address.sun_path))
        return Delivery::failed;
    std::memcpy(address.sun_path, path.data(), path.size());

    const UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0)
        return Delivery::failed;
    // No socket file, or a file nobody listens on, means no instance; other errors, such as denied
    // access, say nothing about that.
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return (errno == ENOENT || errno == ECONNREFUSED) ? Delivery::notRunning : Delivery::failed;

    const std::string line = std::string(commandWord(command)) + '\n';
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the process.
    if (::send(socket.get(), line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()))
        return Delivery::failed;
    // The instance answers once the command is in its hands.
    std::string answer;
    pollfd readable{socket.get(), POLLIN, 0};
    // Loops because the answer may come split, as "o" and then "k\n". A timeout or poll error ends
    // the wait, and a closed connection shows up as a read of 0.
    while (answer.size() < kAnswer.size() && ::poll(&readable, 1, kAnswerWaitMs) == 1) {
        char buffer[16];
        const ssize_t got = ::read(socket.get(), buffer, sizeof(buffer));
        if (got <= 0)
            break;
        answer.append(buffer, static_cast<size_t>(got));
    }
    return answer.starts_with(kAnswer) ? Delivery::delivered : Delivery::failed;
}

int runCommand(Command command)
{
    switch (send(command)) {
    case Delivery::delivered:
        return 0;
    case Delivery::notRunning:
        std::fputs("dictradesk: DictraDesk is not running. Start it first (run 'dictradesk' or open it from your "
                   "applications), then use this command.\n",
                   stderr);
        return 1;
    case Delivery::failed:
        break;
    }
    const std::string message = "dictradesk: the running DictraDesk did not answer at " + socketPath() + "\n";
    std::fputs(message.c_str(), stderr);
    return 1;
}

} // namespace dictra::instanceclient
