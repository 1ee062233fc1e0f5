// SPDX-License-Identifier: MIT
#pragma once

#include "platform/injection/KeystrokeInjector.h"

namespace dictra::test {

// Finishes a paste at once: beginPaste() returns a step that is already done, true and counted
// while available is set, false and uncounted otherwise.
class FakeInjector final : public KeystrokeInjector {
public:
    bool canPost() const override { return available; }
    PasteStep beginPaste() override
    {
        if (!available)
            return PasteStep::done(false);
        ++pasteCount;
        return PasteStep::done(true);
    }

    bool available = true;
    int pasteCount = 0;
};

} // namespace dictra::test
