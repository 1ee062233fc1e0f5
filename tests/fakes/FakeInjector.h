// SPDX-License-Identifier: MIT
#pragma once

#include "platform/injection/KeystrokeInjector.h"

namespace dictra::test {

class FakeInjector final : public KeystrokeInjector {
public:
    bool canPost() const override { return available; }
    bool postPaste() override
    {
        if (!available)
            return false;
        ++pasteCount;
        return true;
    }

    bool available = true;
    int pasteCount = 0;
};

} // namespace dictra::test
