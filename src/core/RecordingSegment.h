// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace dictra {

// A part of a long recording cut at a pause while it was recorded, announced as soon as it is
// closed so that it can be sent while the user goes on speaking. The parts tile the recording;
// begin and end are the WAV samples to encode (the recording's leading and trailing silence
// already left out of the first and the last).
struct RecordingSegment {
    int index = 0;         // from 0, in recording order
    qint64 begin = 0;      // first sample
    qint64 end = 0;        // one past the last sample
    bool last = false;     // the tail, announced when the recording stops
    bool hasSpeech = true; // the voice detector heard speech in it (a tail of silence has none)
    QString file;          // its M4A file when it was encoded as it was recorded; else empty
};

} // namespace dictra
