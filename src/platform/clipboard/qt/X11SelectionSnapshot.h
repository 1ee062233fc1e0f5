// SPDX-License-Identifier: MIT
#pragma once

#include "platform/clipboard/ClipboardSnapshot.h"

#include <atomic>
#include <chrono>

namespace dictra::x11 {

// The content of the CLIPBOARD selection as another application offers it: each target by its
// atom name. Plain-text targets and the selection's own bookkeeping targets (TARGETS, TIMESTAMP,
// MULTIPLE, ...) are told apart by the caller.
using SelectionSnapshot = ClipboardSnapshot;

// Reads every target of the CLIPBOARD selection over a connection of its own to the display
// named by DISPLAY (large ones through the INCR protocol). Blocks the calling thread for up to
// timeLimit: run it off the GUI thread. cancel is looked at every few tens of milliseconds.
SelectionSnapshot readClipboardSelection(qsizetype maxBytes, std::chrono::milliseconds timeLimit,
                                         const std::atomic<bool>& cancel);

} // namespace dictra::x11
