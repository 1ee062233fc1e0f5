// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <optional>

namespace dictra {

// The command-line form of dictradesk:
//   dictradesk transcribe FILE   prints the text of FILE, or the error on stderr (exit code 1)
//   dictradesk --help | --version
// Returns the exit code, or nothing when argv holds no arguments at all (the desktop app).
// Wrong usage gives a message on stderr and exit code 2.
std::optional<int> runCommandLine(int argc, char** argv);

// The text of --help.
QString commandLineHelp();

} // namespace dictra
