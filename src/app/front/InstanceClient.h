// SPDX-License-Identifier: MIT
#pragma once

#include "InstanceFolder.h"

#include <optional>
#include <string>
#include <string_view>

// The client side of the running instance's socket, in plain C++ and POSIX: the `dictradesk`
// program runs it for `start`, `stop`, `toggle` and `paste-last` without loading Qt, and the Qt application
// uses the same code, so both always agree on the socket's place and on the words on the wire.
namespace dictra::instanceclient {

// editStart, editStop and editToggle drive the edit of the selection as the others drive a dictation.
enum class Command { activate, start, stop, toggle, pasteLast, editStart, editStop, editToggle };

enum class Delivery {
    delivered,  // the instance answered: the command is in its hands
    notRunning, // no instance listens
    noAnswer,   // one listens but did not answer in time (busy or stalled)
    failed,     // anything else; the problem says what
};

// The instance's answer once a command is in its hands.
inline constexpr std::string_view kAnswer = "ok\n";
// How long a client waits, for connecting, sending and the answer together.
inline constexpr int kAnswerDeadlineMs = 1000;
// The socket's and the lock's names in the instance's folder (InstanceFolder.h).
inline constexpr std::string_view kSocketName = "instance.sock";
inline constexpr std::string_view kLockName = "instance.lock";

// <instance folder>/instance.sock, or why there is no usable folder.
Expected<std::string, std::string> socketPath(FolderUse use = FolderUse::find);

// The command's word on the wire and on the command line ("start", ...).
std::string_view commandWord(Command command);
std::optional<Command> commandFromWord(std::string_view word);

// Sends one command to the running instance and waits for its answer, all within
// kAnswerDeadlineMs. No event loop: a non-blocking socket and poll(). For `failed`, problem (when
// given) says what went wrong.
Delivery send(Command command, std::string* problem = nullptr);

// What `dictradesk start|stop|toggle|paste-last` does: sends the command, says on stderr what went wrong,
// and returns the exit code (0 delivered, 1 otherwise).
int runCommand(Command command);

} // namespace dictra::instanceclient
