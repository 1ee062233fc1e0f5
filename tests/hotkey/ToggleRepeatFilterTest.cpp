// SPDX-License-Identifier: MIT
#include "core/hotkey/ToggleRepeatFilter.h"

#include <gtest/gtest.h>
#include <vector>

using dictra::ToggleRepeatFilter;

namespace {

// The two vectors run in parallel: accepted[i] is the expected answer for the toggle arriving at
// arrivalsMs[i].
struct Sequence {
    const char* name;
    std::vector<qint64> arrivalsMs;
    std::vector<bool> accepted;
};

} // namespace

TEST(ToggleRepeatFilter, RepeatsOfAHeldShortcutAreOneToggle)
{
    // The gap is measured from the previous arrival, accepted or not. In "release, pause, press
    // again", 700 comes 640 ms after the rejected 60 and is accepted, while 730 comes 30 ms later
    // and is not.
    const std::vector<Sequence> table = {
        {"a single toggle", {0}, {true}},
        {"two presses a second apart", {0, 1000}, {true, true}},
        {"exactly at the window's end counts as new", {0, 500}, {true, true}},
        {"just inside the window is a repeat", {0, 499}, {true, false}},
        {"a held shortcut repeating every 30 ms", {0, 30, 60, 90, 120, 150}, {true, false, false, false, false, false}},
        // Each repeat extends the window: a two-second hold stays one toggle.
        {"a long hold", {0, 400, 800, 1200, 1600, 2000}, {true, false, false, false, false, false}},
        {"release, pause, press again", {0, 30, 60, 700, 730}, {true, false, false, true, false}},
        {"the first toggle after a long idle time", {5'000'000}, {true}},
    };
    for (const Sequence& sequence : table) {
        // The filter remembers earlier arrivals, so each row needs a new one. Times are passed in,
        // so no row has to wait.
        ToggleRepeatFilter filter;
        std::vector<bool> accepted;
        for (const qint64 at : sequence.arrivalsMs)
            accepted.push_back(filter.accept(at));
        EXPECT_EQ(accepted, sequence.accepted) << sequence.name;
    }
}
