// SPDX-License-Identifier: MIT
#pragma once

#include "CaptureFormat.h"

#include <QMetaType>
#include <QtGlobal>

namespace dictra {

// The loudness of a stretch of captured audio, as a fraction of full scale (0 silence, 1 the
// loudest sample the format can hold).
struct AudioLevel {
    float rms = 0;
    float peak = 0;
};

// The level of one block of interleaved samples in the given layout. A trailing partial frame
// is ignored; an empty block is silence.
AudioLevel measureLevel(const char* data, qint64 bytes, const CaptureFormat& format);

// Sums blocks into windows of a fixed length, so that a fast stream of small blocks gives a
// few readings a second instead of one per block.
class LevelWindow final {
public:
    explicit LevelWindow(int windowFrames) : m_windowFrames(windowFrames) {}

    // Adds a block; true when a window is complete, its level then in `out`.
    bool add(const AudioLevel& level, qint64 frames, AudioLevel* out);

private:
    int m_windowFrames;
    double m_sumSquares = 0;
    float m_peak = 0;
    qint64 m_frames = 0;
};

} // namespace dictra

Q_DECLARE_METATYPE(dictra::AudioLevel)
