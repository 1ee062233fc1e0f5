// SPDX-License-Identifier: MIT
#pragma once

#include "audio/VoiceDetector.h"

#include <cstdint>
#include <vector>

namespace dictra {

// Cuts a long recording at pauses while it is still being recorded, so that its first parts can
// be sent before the user lets go. Once the recording is longer than kMinRecordingSamples, the
// first pause of at least kMinPauseSamples after at least kMinNewSpeechSamples of speech since
// the last cut closes a segment; the cut falls in the middle of the pause. A pause that is still
// going on is cut in the middle of its first kMinPauseSamples, as soon as that much of it is known.
//
// The segments tile the recording exactly: each begins where the one before ended, the first at
// sample 0 and the tail (see finish()) at the recording's last sample. Trimming silence is the
// caller's business and applies only to the dictation's two ends (see uploadRange()).
//
// Pure: it sees only the detector's speech stretches and how far the detector has decided.
class Segmenter final {
public:
    static constexpr int64_t kRate = VoiceDetector::kSampleRate;
    static constexpr int64_t kMinRecordingSamples = 20 * kRate;
    static constexpr int64_t kMinNewSpeechSamples = 10 * kRate;
    static constexpr int64_t kMinPauseSamples = kRate * 8 / 10;
    // Speech may begin this long before the detector reports it (its onset frames), so the newest
    // decided samples of an open pause are not trusted yet.
    static constexpr int64_t kOnsetGuardSamples = VoiceDetector::kOnsetFrames * VoiceDetector::kFrameSamples;

    // Takes the closed speech stretches found so far, in order, the samples decided and whether
    // speech is going on at that point (it is not in the stretches until it ends); returns the
    // segments this closes (usually none, at most a few), in recording order.
    std::vector<SampleRange> update(const std::vector<SampleRange>& speech, int64_t decidedSamples, bool inSpeech);
    // Ends the recording of totalSamples: the tail since the last cut (empty when the last cut is
    // at the end).
    SampleRange finish(int64_t totalSamples);

    // The segments closed so far, in recording order.
    const std::vector<SampleRange>& segments() const { return m_segments; }
    int64_t lastCut() const { return m_lastCut; }

private:
    std::vector<SampleRange> m_segments;
    int64_t m_lastCut = 0;
};

// The part of a segment to encode: the segment itself, except that the dictation's first segment
// begins marginSamples before the first speech and its last ends marginSamples after the last.
SampleRange uploadRange(const SampleRange& segment, bool first, bool last, const std::vector<SampleRange>& speech,
                        int64_t totalSamples, int64_t marginSamples);

} // namespace dictra
