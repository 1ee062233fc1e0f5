// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

namespace dictra::bench {

// Control+Space pressed and released through XTest on a connection of its own: Control first on
// the way down, Space first on the way up (so that no repeat of the held Space can arrive without
// Control and type a blank into the target).
class SyntheticKeys final {
public:
    SyntheticKeys();
    ~SyntheticKeys();

    bool isAvailable() const;
    void pressControlSpace();
    // The two halves of pressControlSpace(), for a caller that stamps the moment the hotkey is
    // complete (the press of Space).
    void pressControl();
    void pressSpace();
    // Any key by its keysym (X11/keysymdef.h), pressed or released; false when the layout has no
    // key for it. sync() returns once the server has taken every key sent so far.
    bool sendKeysym(unsigned long keysym, bool down);
    void sync();
    // Returns once the release is flushed to the X server.
    void releaseControlSpace();

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
};

} // namespace dictra::bench
