// SPDX-License-Identifier: MIT
#pragma once

#include "platform/keyevents/x11/X11Display.h"

namespace dictra::test {

// Maps a key code that the layout leaves empty to the space bar for the life of the object,
// and posts key events on it through XTest.
class SpareSpaceKey {
public:
    SpareSpaceKey();
    ~SpareSpaceKey();
    SpareSpaceKey(const SpareSpaceKey&) = delete;
    SpareSpaceKey& operator=(const SpareSpaceKey&) = delete;

    // 0 when the layout has no empty key code.
    int code() const { return m_code; }
    // Left Control and then the spare key, both pressed or both released.
    void sendControlSpace(bool press);

private:
    void map(unsigned long keysym);

    x11::DisplayPtr m_display;
    int m_code = 0;
};

} // namespace dictra::test
