// SPDX-License-Identifier: MIT
#pragma once

namespace dictra {
class HistoryStore;
}

namespace dictra::bench {

// The median time from choosing the history tab to its first paint with rows over the whole
// viewport, over `runs` fresh dashboards on `store`; negative when no rows were painted.
double historyTabFirstPaintMs(HistoryStore& store, int runs);

} // namespace dictra::bench
