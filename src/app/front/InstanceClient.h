// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The client side of the running instance's socket, in plain C++ and POSIX: the `dictradesk`
// program runs it for `start`, `stop` and `toggle` without loading Qt, and the Qt application
// uses the same code, so both always agree on the socket's place and on the words on the wire.
namespace dictra::instanceclient {

enum class Command { activate, start, stop, toggle };

enum class Delivery { delivered, notRunning, failed };

// The instance's answer once a command is in its hands.
inline constexpr std::string_view kAnswer = "ok\n";

// The folder for the socket and its lock: $XDG_RUNTIME_DIR when it is a private folder of this
// user, else <temp>/runtime-<user> (made, private, when missing), else the temporary folder.
std::string runtimeDirectory();
// <runtime folder>/<app id>-<uid>.sock
std::string socketPath();

// The command's word on the wire and on the command line ("start", ...).
std::string_view commandWord(Command command);
std::optional<Command> commandFromWord(std::string_view word);

// Sends one command to the running instance and waits (at most a second) for its answer. No
// event loop: a plain blocking socket.
Delivery send(Command command);

// What `dictradesk start|stop|toggle` does: sends the command, says on stderr what went wrong,
// and returns the exit code (0 delivered, 1 not running or no answer).
int runCommand(Command command);

} // namespace dictra::instanceclient
