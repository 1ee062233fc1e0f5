// SPDX-License-Identifier: MIT
#include "InstanceFolder.h"

#include "core/UniqueFd.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace dictra::instanceclient {
namespace {

constexpr const char* kFolderName = "dictradesk";

// An absolute path from the environment without trailing slashes; empty when unset or relative
// (relative XDG paths are to be ignored).
std::string absolutePathFrom(const char* name)
{
    const char* value = std::getenv(name);
    std::string path = value ? std::string(value) : std::string();
    if (path.empty() || path.front() != '/')
        return {};
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string homeFolder()
{
    if (std::string home = absolutePathFrom("HOME"); !home.empty())
        return home;
    std::vector<char> buffer(4096);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

std::string octal(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof(text), "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

std::string parentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// $XDG_RUNTIME_DIR as the session sets it up: a folder of this user's that only they may enter.
bool isPrivateRuntimeFolder(const std::string& path)
{
    const UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (folder.get() < 0 || ::fstat(folder.get(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0700;
}

// mkdir -p with mode 0700 for every folder it makes (the folders that exist stay as they are).
std::string makeFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return "cannot make the folder " + prefix + ": " + std::strerror(errno);
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return "cannot make the folder " + path + ": " + std::strerror(errno);
    return {};
}

} // namespace

std::string privateFolderProblem(const std::string& path)
{
    // Opened without following a link, then checked through the descriptor: what is checked is
    // what is there, not what a path named a moment earlier.
    const UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) {
        if (errno == ELOOP || errno == ENOTDIR)
            return "the folder " + path + " is a link or a file, not a folder of DictraDesk's own";
        return "cannot open the folder " + path + ": " + std::strerror(errno);
    }
    struct stat info {};
    if (::fstat(folder.get(), &info) != 0)
        return "cannot read the folder " + path + ": " + std::strerror(errno);
    if (info.st_uid != ::geteuid())
        return "the folder " + path + " belongs to another user (uid " + std::to_string(info.st_uid) + ")";
    if ((info.st_mode & 07777) != 0700)
        return "the folder " + path + " is open to other users (mode " + octal(info.st_mode) +
               "); it must be private (chmod 700)";
    // Whoever may write to the folder above could swap this one for theirs.
    const std::string parent = parentOf(path);
    struct stat above {};
    if (::stat(parent.c_str(), &above) != 0)
        return "cannot read the folder " + parent + ": " + std::strerror(errno);
    if (above.st_uid != ::geteuid() && above.st_uid != 0)
        return "the folder " + path + " is inside " + parent + ", which belongs to another user (uid " +
               std::to_string(above.st_uid) + ")";
    if ((above.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "the folder " + path + " is inside " + parent + ", which other users may write to (mode " +
               octal(above.st_mode) + ")";
    return {};
}

Expected<std::string, std::string> instanceFolder(FolderUse use)
{
    std::string base;
    if (const std::string runtime = absolutePathFrom("XDG_RUNTIME_DIR");
        !runtime.empty() && isPrivateRuntimeFolder(runtime)) {
        base = runtime;
    } else if (const std::string state = absolutePathFrom("XDG_STATE_HOME"); !state.empty()) {
        base = state;
    } else if (const std::string home = homeFolder(); !home.empty()) {
        base = home + "/.local/state";
    } else {
        return unexpected(std::string("there is no private folder for DictraDesk's socket: XDG_RUNTIME_DIR is not "
                                      "a private folder, and neither XDG_STATE_HOME nor a home folder is set"));
    }
    const std::string folder = (base == "/" ? std::string() : base) + "/" + kFolderName;

    if (use == FolderUse::make) {
        if (std::string problem = makeFolders(folder); !problem.empty())
            return unexpected(std::move(problem));
    } else {
        struct stat info {};
        if (::lstat(folder.c_str(), &info) != 0 && errno == ENOENT)
            return folder; // nothing was ever started here
    }
    if (std::string problem = privateFolderProblem(folder); !problem.empty())
        return unexpected(std::move(problem));
    return folder;
}

} // namespace dictra::instanceclient
