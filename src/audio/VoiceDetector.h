// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace dictra {

// A stretch of a recording, in samples from its first: [begin, end).
struct SampleRange {
    int64_t begin = 0;
    int64_t end = 0;

    int64_t length() const { return end - begin; }
    bool operator==(const SampleRange&) const = default;
};

// Finds speech in 16 kHz mono 16-bit audio as it is recorded: an energy gate over 10 ms frames
// above the noise floor of the room, helped by the zero-crossing rate for the quiet, noisy sounds
// of speech (s, f, sh) that the energy alone misses. The floor is the quietest 50 ms block
// within 1.5 s before and kLookaheadMs after a frame (speech always has a quieter moment than
// that), so a frame is decided kLookaheadMs after it was pushed: a recording that begins with
// speech is judged against the room heard after it, not against itself. Speech starts after
// kOnsetFrames speech frames in a row (a click is not speech) and ends when kHangoverMs pass
// without one, so the short gaps between words stay inside it.
//
// Not thread-safe: the capture thread pushes, and whoever else reads takes a copy through the
// owner (see RecordingWriter::speech()).
class VoiceDetector final {
public:
    static constexpr int kSampleRate = 16000;
    static constexpr int kFrameSamples = kSampleRate / 100; // 10 ms
    static constexpr int kOnsetFrames = 3;
    static constexpr int kHangoverMs = 300;
    static constexpr int kLookaheadMs = 500;
    // Below this level (dB of full scale) nothing is speech, however quiet the room.
    static constexpr double kAbsoluteGateDb = -58.0;
    // A frame this far above the floor is voiced speech; a noisy one (many zero crossings) needs less.
    static constexpr double kVoicedMarginDb = 12.0;
    static constexpr double kNoisyMarginDb = 6.0;
    static constexpr double kNoisyZeroCrossingRate = 0.25;

    // Adds samples in recording order; any block size.
    void push(const int16_t* samples, int64_t count);
    // Ends the recording: closes the speech that is still open.
    void finish();

    // The speech found so far, closed stretches only until finish().
    const std::vector<SampleRange>& speech() const { return m_speech; }
    bool heardSpeech() const { return !m_speech.empty() || m_inSpeech; }
    // Samples judged so far (the rest wait for kLookaheadMs of what follows).
    int64_t decidedSamples() const { return m_firstPending * kFrameSamples; }
    // Where the first speech began and the newest ended (the newest decided speech frame, when
    // speech is going on); meaningful once heardSpeech().
    int64_t firstSpeechBegin() const { return m_speech.empty() ? m_speechBegin : m_speech.front().begin; }
    int64_t lastSpeechEnd() const { return m_inSpeech ? m_lastSpeechEnd : m_speech.back().end; }
    bool inSpeech() const { return m_inSpeech; }
    int64_t samplesSeen() const { return m_seen; }
    // The estimated noise floor, dB of full scale.
    double noiseFloorDb() const { return m_floorDb; }

private:
    struct Frame {
        double power = 0; // mean square, as a share of full scale
        double zeroCrossingRate = 0;
    };
    struct Block {
        int64_t index = 0;
        double power = 0;
    };

    void measure(const int16_t* samples);
    void closeBlock();
    void decideUpTo(int64_t lastBlock);
    void decide(const Frame& frame, int64_t frameIndex);
    bool isSpeech(const Frame& frame) const;

    std::vector<SampleRange> m_speech;
    int16_t m_partial[kFrameSamples]{};
    int m_partialCount = 0;
    int64_t m_seen = 0; // samples pushed
    // Frames measured but not decided yet, from m_firstPending on.
    std::deque<Frame> m_pending;
    int64_t m_firstPending = 0;
    int64_t m_framesMeasured = 0;
    double m_blockPower = 0;
    int m_blockFrames = 0;
    int64_t m_blocksClosed = 0;
    // The quietest blocks of the floor's window, in ascending order of index and of power.
    std::deque<Block> m_quietest;
    double m_floorDb = -90;
    bool m_inSpeech = false;
    int m_onsetRun = 0; // speech frames in a row while outside speech
    int m_quietRun = 0; // non-speech frames in a row while inside speech
    int64_t m_speechBegin = 0;
    int64_t m_lastSpeechEnd = 0; // end of the newest speech frame
    int16_t m_previousSample = 0;
};

// The pauses between the stretches of speech that last at least minSamples.
std::vector<SampleRange> pausesBetween(const std::vector<SampleRange>& speech, int64_t minSamples);

// What to upload of a recording of totalSamples: from marginSamples before the first speech to
// marginSamples after the last, within the recording; the whole recording when there is no speech.
SampleRange trimmedRange(const std::vector<SampleRange>& speech, int64_t totalSamples, int64_t marginSamples);

} // namespace dictra
