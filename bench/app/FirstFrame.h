// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

namespace dictra::bench {

// Watches the X server for the first painted frames of a process's windows: the pill (a window of
// PillView's size) and the tray icon (a small window embedded in the session's tray). A window
// counts as painted once its image on the server holds a pixel that is not zero; the content of a
// window nobody has drawn into yet is all zero on Xvfb.
class FirstFrame final {
public:
    FirstFrame();
    ~FirstFrame();

    FirstFrame(const FirstFrame&) = delete;
    FirstFrame& operator=(const FirstFrame&) = delete;

    bool isAvailable() const;
    // Looks once at the windows of pid; true once both have been seen painted.
    bool pillAndTrayPainted(long long pid);

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
};

} // namespace dictra::bench
