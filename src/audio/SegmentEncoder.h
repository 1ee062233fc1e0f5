// SPDX-License-Identifier: MIT
#pragma once

#include "CodecInterface.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace dictra {

// Encodes the segment of a recording that is still open (the one since the last cut) as its
// samples are written, so that the segment's file is complete the moment it is closed and
// only the encoder's flush is left at the release. Fed with the recording's samples by their
// position; what lies before the segment's start or was fed already is skipped. Capture thread.
class SegmentEncoder final {
public:
    // Starts encoding segment `index` of the recording from sample `begin`, into a temporary
    // file beside it; false (and nothing left behind) when the encoder cannot be opened.
    bool start(const codec::Api& api, const QString& wavPath, int index, int64_t begin);
    bool active() const { return m_encoder != nullptr; }
    int index() const { return m_index; }
    // The next sample the segment needs.
    int64_t next() const { return m_next; }

    // The samples from position `first` on; a failing encoder is dropped.
    void feed(const int16_t* samples, int64_t first, int64_t count);
    // Completes the file and moves it to the segment's name: its path, or empty when it failed.
    QString complete();
    // Gives up the segment and deletes its file.
    void drop();

    ~SegmentEncoder() { drop(); }

private:
    std::unique_ptr<codec::Encoder> m_encoder;
    QString m_temporary;
    QString m_target;
    int m_index = 0;
    int64_t m_next = 0;
};

} // namespace dictra
