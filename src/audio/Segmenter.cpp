// SPDX-License-Identifier: MIT
#include "audio/Segmenter.h"

#include <algorithm>

namespace dictra {

// Turns the detector's speech stretches into cuts and keeps the position of the newest one in
// m_lastCut. update() lists the pauses, measures the speech between the last cut and each of them,
// and closes a segment where there is enough. Since m_lastCut is both the end of one segment and
// the start of the next, no sample is lost or doubled. finish() returns the rest, and
// uploadRange() trims the outer ends.
std::vector<SampleRange> Segmenter::update(const std::vector<SampleRange>& speech, int64_t decidedSamples,
                                           bool inSpeech)
{
    std::vector<SampleRange> closed;
    if (decidedSamples <= kMinRecordingSamples)
        return closed;
    // The pauses known so far: between closed stretches, and the open one after the newest.
    std::vector<SampleRange> pauses = pausesBetween(speech, kMinPauseSamples);
    if (!speech.empty() && !inSpeech) {
        const SampleRange open{speech.back().end, decidedSamples - kOnsetGuardSamples};
        // Only the first 12800 samples count, however long the pause already is: one starting at
        // 400000 is cut at 406400 whenever this is called.
        if (open.length() >= kMinPauseSamples)
            pauses.push_back({open.begin, open.begin + kMinPauseSamples});
    }
    for (const SampleRange& pause : pauses) {
        const int64_t cut = pause.begin + pause.length() / 2;
        if (cut <= m_lastCut)
            continue;
        int64_t newSpeech = 0;
        // The max drops stretches that ended before the last cut, whose difference would be
        // negative.
        for (const SampleRange& stretch : speech)
            newSpeech += std::max<int64_t>(0, std::min(stretch.end, pause.begin) - std::max(stretch.begin, m_lastCut));
        // This also keeps a pause cut while open from being cut again: once closed it is longer
        // and its middle may lie past m_lastCut, but no new speech precedes it.
        if (newSpeech < kMinNewSpeechSamples)
            continue;
        const SampleRange segment{m_lastCut, cut};
        m_segments.push_back(segment);
        closed.push_back(segment);
        m_lastCut = cut;
    }
    return closed;
}

SampleRange Segmenter::finish(int64_t totalSamples)
{
    // The min yields an empty tail, not a negative one, if the last cut lies beyond the total.
    return {std::min(m_lastCut, totalSamples), totalSamples};
}

SampleRange uploadRange(const SampleRange& segment, bool first, bool last, const std::vector<SampleRange>& speech,
                        int64_t totalSamples, int64_t marginSamples)
{
    SampleRange range = segment;
    if (speech.empty())
        return range;
    const SampleRange trimmed = trimmedRange(speech, totalSamples, marginSamples);
    // Trimming only narrows the segment and stops at its other end, so speech starting after the
    // segment leaves it empty, not reversed.
    if (first)
        range.begin = std::max(range.begin, std::min(trimmed.begin, range.end));
    if (last)
        range.end = std::min(range.end, std::max(trimmed.end, range.begin));
    return range;
}

} // namespace dictra
