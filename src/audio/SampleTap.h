// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>
#include <cstdint>

namespace dictra {

// Sees the 16 kHz mono samples of a recording as they are written to its WAV file, on the
// capture thread. Must return at once: no locks held long, no waiting on anything.
class SampleTap {
public:
    virtual ~SampleTap() = default;
    virtual void samples(const int16_t* samples, qint64 count) = 0;
    // The recording's last samples have been given.
    virtual void finished() = 0;
};

} // namespace dictra
