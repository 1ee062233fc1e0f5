// SPDX-License-Identifier: MIT
// `dictradesk`: the program on the PATH. A compositor key binding runs `dictradesk start` at every
// press and `dictradesk stop` at every release, so those commands must reach the running instance
// in a few milliseconds: this program handles them itself, without Qt. Everything else (the
// desktop application, transcribe, devices, --help, a command with stray arguments) is the Qt
// program's, which this one becomes with exec (same process, same arguments).
#include "InstanceClient.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* kGuiName = "dictradesk-gui";

std::string ownPath()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

// The Qt program: beside this one (a build folder, or any folder holding both), else where the
// installation puts it relative to the folder of this one.
std::string guiProgram(const std::string& folder)
{
    const std::string beside = folder + "/" + kGuiName;
    if (::access(beside.c_str(), X_OK) == 0)
        return beside;
    return folder + "/" + DICTRA_GUI_FROM_BINDIR + "/" + kGuiName;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2) {
        const std::optional<dictra::instanceclient::Command> command = dictra::instanceclient::commandFromWord(argv[1]);
        if (command && *command != dictra::instanceclient::Command::activate)
            return dictra::instanceclient::runCommand(*command);
    }

    const std::string self = ownPath();
    const size_t slash = self.rfind('/');
    if (slash == std::string::npos) {
        std::fprintf(stderr, "dictradesk: cannot find where this program is installed: %s\n", std::strerror(errno));
        return 1;
    }
    // The key bindings the application shows name this program, not the one it becomes.
    ::setenv("DICTRADESK_PROGRAM", self.c_str(), 1);
    const std::string gui = guiProgram(self.substr(0, slash));
    ::execv(gui.c_str(), argv);
    std::fprintf(stderr, "dictradesk: cannot start %s: %s\n", gui.c_str(), std::strerror(errno));
    return 1;
}
