// SPDX-License-Identifier: MIT
#pragma once

#include "core/Expected.h"

#include <string>

// The folder that holds the running instance's socket and lock, in plain C++ and POSIX (shared by
// the `dictradesk` program and the Qt application). It is always a folder of this user's that
// nobody else may enter: <runtime>/dictradesk when $XDG_RUNTIME_DIR is such a folder, else
// $XDG_STATE_HOME/dictradesk (~/.local/state/dictradesk). Never a shared folder such as /tmp: who
// can put a socket there can answer our commands, and who can put a lock there can keep
// DictraDesk from starting.
namespace dictra::instanceclient {

enum class FolderUse {
    find, // a client: the folder as it is (a missing folder means nothing runs)
    make, // the instance: made (0700) with its parents when missing, then checked again
};

// The folder's path, or why it cannot be used (a sentence naming the folder).
Expected<std::string, std::string> instanceFolder(FolderUse use);

// The checks on a folder that exists: a real folder (not a link), owned by this user, mode 0700,
// inside a folder that no other user may write to. Empty when it passes, else why not.
std::string privateFolderProblem(const std::string& path);

} // namespace dictra::instanceclient
