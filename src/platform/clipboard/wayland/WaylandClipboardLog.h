// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>

// "dictra.clipboard.wayland": the data-control clipboard, its snapshots and pipes.
Q_DECLARE_LOGGING_CATEGORY(lcWaylandClipboard)
