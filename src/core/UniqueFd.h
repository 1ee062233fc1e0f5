// SPDX-License-Identifier: MIT
#pragma once

#include <unistd.h>

namespace dictra {

// A file descriptor owned by one scope: closed when it goes (a negative one is no descriptor).
class UniqueFd final {
public:
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace dictra
