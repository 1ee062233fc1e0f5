// SPDX-License-Identifier: MIT
#include "VoiceDetector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dictra {

namespace {

// Turns a stream of samples into speech ranges, in two stages joined by a queue of pending frames.
// push() cuts the input into frames, and measure() stores each one's power and crossing rate while
// adding it to the current block. Each closed block updates the noise floor's window and lets
// decideUpTo() judge the frames whose lookahead is now complete. Judging runs strictly in frame
// order, because decide() is a state machine that counts runs of speech and quiet. finish() comes
// last and judges what still waits.
constexpr int kFramesPerBlock = 5; // the floor's blocks: 50 ms
constexpr int kHangoverFrames = VoiceDetector::kHangoverMs / 10;
constexpr int64_t kBlocksBehind = 30; // 1.5 s
// 500 / 10 / 5 = 10 blocks.
constexpr int64_t kBlocksAhead = VoiceDetector::kLookaheadMs / 10 / kFramesPerBlock;
// Digital silence has no floor worth following.
constexpr double kLowestFloorDb = -85.0;

double decibels(double power)
{
    // The small addend keeps log10 away from zero: a power of 0 gives -120 dB instead of minus
    // infinity.
    return 10.0 * std::log10(power + 1e-12);
}

} // namespace

void VoiceDetector::push(const int16_t* samples, int64_t count)
{
    m_seen += count;
    while (count > 0) {
        // Whole frames are measured in place; only leftovers are copied. With 100 samples held, a
        // push of 200 completes the frame with 60 and keeps 140.
        if (m_partialCount == 0 && count >= kFrameSamples) {
            measure(samples);
            samples += kFrameSamples;
            count -= kFrameSamples;
            continue;
        }
        const int take = int(std::min<int64_t>(count, kFrameSamples - m_partialCount));
        std::memcpy(m_partial + m_partialCount, samples, size_t(take) * sizeof(int16_t));
        m_partialCount += take;
        samples += take;
        count -= take;
        if (m_partialCount == kFrameSamples) {
            measure(m_partial);
            m_partialCount = 0;
        }
    }
}

void VoiceDetector::finish()
{
    // A trailing partial frame is too short to judge; it belongs to whatever came before it.
    if (m_blockFrames > 0)
        closeBlock();
    // Raising the limit by the lookahead cancels the wait in decideUpTo(), so every pending frame
    // is judged with whatever followed it.
    decideUpTo(m_blocksClosed - 1 + kBlocksAhead);
    if (m_inSpeech) {
        m_speech.push_back({m_speechBegin, m_lastSpeechEnd});
        m_inSpeech = false;
    }
    m_onsetRun = 0;
    m_quietRun = 0;
}

void VoiceDetector::measure(const int16_t* samples)
{
    double sumSquares = 0;
    int crossings = 0;
    // Carried over from the previous frame, so a crossing on the frame boundary counts too. Zeros
    // are passed over: 5, 0, -3 is one crossing.
    int16_t previous = m_previousSample;
    for (int i = 0; i < kFrameSamples; ++i) {
        const int16_t s = samples[i];
        sumSquares += double(s) * double(s);
        // A crossing counts only between samples on either side of zero, so the last bit of
        // dither around silence does not look like a hiss.
        if ((previous < 0 && s > 0) || (previous > 0 && s < 0))
            ++crossings;
        if (s != 0)
            previous = s;
    }
    m_previousSample = previous;
    Frame frame;
    frame.power = sumSquares / kFrameSamples / (32768.0 * 32768.0);
    frame.zeroCrossingRate = double(crossings) / kFrameSamples;
    m_pending.push_back(frame);
    ++m_framesMeasured;

    m_blockPower += frame.power;
    if (++m_blockFrames == kFramesPerBlock) {
        closeBlock();
        decideUpTo(m_blocksClosed - 1);
    }
}

void VoiceDetector::closeBlock()
{
    // Divides by the real frame count, since finish() may close a block with fewer than five.
    const Block block{m_blocksClosed++, m_blockPower / m_blockFrames};
    m_blockPower = 0;
    m_blockFrames = 0;
    // An older block that is no quieter than the new one can never be the minimum again, as it
    // also leaves the window first. Powers 5, 3, 4 leave 3, 4, so the front is the quietest.
    while (!m_quietest.empty() && m_quietest.back().power >= block.power)
        m_quietest.pop_back();
    m_quietest.push_back(block);
}

// Decides every pending frame whose window ends at or before lastBlock, the newest block closed.
void VoiceDetector::decideUpTo(int64_t lastBlock)
{
    while (!m_pending.empty()) {
        const int64_t frameIndex = m_firstPending;
        const int64_t block = frameIndex / kFramesPerBlock;
        // Frame 0 lies in block 0 and waits for block 10 to close, 550 ms into the recording.
        // Later frames wait at least as long, so the loop can stop here.
        if (block + kBlocksAhead > lastBlock)
            return;
        while (m_quietest.size() > 1 && m_quietest.front().index < block - kBlocksBehind)
            m_quietest.pop_front();
        m_floorDb = std::max(decibels(m_quietest.front().power), kLowestFloorDb);
        decide(m_pending.front(), frameIndex);
        m_pending.pop_front();
        ++m_firstPending;
    }
}

void VoiceDetector::decide(const Frame& frame, int64_t frameIndex)
{
    const int64_t begin = frameIndex * kFrameSamples;
    const int64_t end = begin + kFrameSamples;
    const bool speech = isSpeech(frame);
    if (!m_inSpeech) {
        if (!speech) {
            m_onsetRun = 0;
            return;
        }
        // Remembers where the run began, so the frames that confirm the onset belong to the
        // speech: a run over frames 7, 8 and 9 starts it at sample 1120.
        if (++m_onsetRun == 1)
            m_speechBegin = begin;
        if (m_onsetRun >= kOnsetFrames) {
            m_inSpeech = true;
            m_quietRun = 0;
            m_lastSpeechEnd = end;
        }
        return;
    }
    if (speech) {
        m_quietRun = 0;
        m_lastSpeechEnd = end;
        return;
    }
    // The range ends at the last speech frame, not after the hangover: if frame 99 was the last,
    // frame 129 closes the range at sample 16000.
    if (++m_quietRun >= kHangoverFrames) {
        m_speech.push_back({m_speechBegin, m_lastSpeechEnd});
        m_inSpeech = false;
        m_onsetRun = 0;
        m_quietRun = 0;
    }
}

bool VoiceDetector::isSpeech(const Frame& frame) const
{
    const double energyDb = decibels(frame.power);
    if (energyDb < kAbsoluteGateDb)
        return false;
    // With a floor of -60 dB, a frame needs -48 dB, or -54 dB with at least 40 crossings in its
    // 160 samples.
    const double above = energyDb - m_floorDb;
    if (above >= kVoicedMarginDb)
        return true;
    return above >= kNoisyMarginDb && frame.zeroCrossingRate >= kNoisyZeroCrossingRate;
}

std::vector<SampleRange> pausesBetween(const std::vector<SampleRange>& speech, int64_t minSamples)
{
    std::vector<SampleRange> pauses;
    // Only gaps between two stretches count; silence before the first or after the last is no
    // pause, and fewer than two stretches give none.
    for (size_t i = 1; i < speech.size(); ++i) {
        const SampleRange gap{speech[i - 1].end, speech[i].begin};
        if (gap.length() >= minSamples)
            pauses.push_back(gap);
    }
    return pauses;
}

SampleRange trimmedRange(const std::vector<SampleRange>& speech, int64_t totalSamples, int64_t marginSamples)
{
    if (speech.empty())
        return {0, totalSamples};
    const int64_t begin = std::max<int64_t>(0, speech.front().begin - marginSamples);
    const int64_t end = std::min<int64_t>(totalSamples, speech.back().end + marginSamples);
    // Falls back to the whole recording if clamping leaves nothing, as when the speech lies beyond
    // totalSamples.
    return begin < end ? SampleRange{begin, end} : SampleRange{0, totalSamples};
}

} // namespace dictra
