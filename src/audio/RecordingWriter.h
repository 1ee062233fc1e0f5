// SPDX-License-Identifier: MIT
#pragma once

#include "CaptureFormat.h"
#include "CodecInterface.h"
#include "RecorderError.h"
#include "SampleTap.h"
#include "SegmentEncoder.h"
#include "Segmenter.h"
#include "VoiceDetector.h"
#include "WavWriter.h"
#include "core/Expected.h"
#include "core/RecordingSegment.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace dictra {

// Receives the captured audio of one recording on the capture thread: converts it to 16 kHz
// mono 16-bit when the device delivers anything else, appends it to the WAV file and feeds the
// same samples to the AAC encoder that writes the M4A twin beside it. A failing encoder only
// costs the twin (the M4A is then made from the WAV later); the WAV goes on.
//
// The encoder lives in the codec module. When that is not loaded yet, the WAV file is written
// from the first sample all the same: the module loads in the background meanwhile, the samples
// for the twin wait in memory, and the twin starts with all of them once the module is there.
//
// The twin is what gets uploaded, so it leaves out the silence before and after the speech
// beyond kSpeechMarginMs: the voice detector hears the samples as they are written, and the
// samples it has not judged yet, or that belong to a pause that may turn out to be the end, wait
// in memory until it has. The WAV file keeps everything. A recording without speech gets no twin.
class CodecModule;

class RecordingWriter final {
public:
    static constexpr int targetSampleRate = 16000;
    static constexpr int kSpeechMarginMs = 300;

    struct Result {
        qint64 frames = 0; // samples in the WAV file
        bool twinComplete = false;
        std::vector<SampleRange> speech; // where the voice detector heard speech, in WAV samples
        SampleRange twinRange;           // the WAV samples the twin holds, when it is complete
        // The WAV cut at pauses while it was recorded, the tail last; they tile it. Only one
        // segment, the whole WAV, for a recording too short or too dense to cut.
        std::vector<SampleRange> segments;
    };

    // Opens the WAV file (a failure is fileCreationFailed for the caller) and, best effort, the twin.
    // A format that needs converting loads the codec module first, on the calling thread.
    static Expected<std::unique_ptr<RecordingWriter>, RecorderFailure> create(const QString& wavPath,
                                                                              const QString& twinPath,
                                                                              const CaptureFormat& format,
                                                                              std::shared_ptr<CodecModule> codec);
    ~RecordingWriter();

    // Called with each block of captured bytes. A block that cannot be converted or written is
    // dropped, as a whole, and recording goes on.
    void append(const char* data, qint64 bytes);
    // Flushes the converter, closes the WAV file and completes the twin.
    Result finish();

    // Called on the capture thread with each segment as it closes, the tail last (from finish(),
    // and only when the recording was cut at all). It must return at once (post, never wait).
    using SegmentSink = std::function<void(const RecordingSegment&)>;
    void setSegmentSink(SegmentSink sink) { m_segmentSink = std::move(sink); }

    // Also hands every sample written to the WAV file to `tap` (set before the capture starts).
    void setTap(std::shared_ptr<SampleTap> tap) { m_tap = std::move(tap); }

    // Samples written so far; readable from any thread.
    qint64 framesWritten() const { return m_frames.load(std::memory_order_acquire); }

private:
    RecordingWriter() = default;
    void writeTarget(const int16_t* samples, qint64 count);
    void releaseToTwin(int64_t upTo);
    void skipHeld(int64_t upTo);
    void feedTwin(const int16_t* samples, qint64 count);
    void writeTwin(const int16_t* samples, qint64 count);
    void startTwin(const codec::Api* api);
    void dropTwin(const QString& reason);
    void announce(const SampleRange& segment, bool last, const QString& file);
    QString completeOpenSegment(const SampleRange& segment);
    void openSegment(int64_t begin);

    CaptureFormat m_format;
    std::unique_ptr<WavWriter> m_wav;
    std::shared_ptr<CodecModule> m_codec;
    QString m_twinPath;
    bool m_twinPending = false;         // waiting for the codec module
    std::vector<int16_t> m_twinBacklog; // samples for the twin while it waits
    std::unique_ptr<codec::Encoder> m_twin;
    std::unique_ptr<codec::Resampler> m_resampler;
    int m_inputFrameBytes = 0;
    std::vector<int16_t> m_converted;
    std::vector<uint8_t> m_carry; // a partial frame left over from the previous block
    std::atomic<qint64> m_frames{0};
    std::shared_ptr<SampleTap> m_tap;
    SegmentSink m_segmentSink;
    int m_announced = 0; // segments handed to the sink
    QString m_wavPath;
    // The segment since the last cut, encoded from the samples the twin gets (the same trimming),
    // so that the tail's file is ready at the release.
    SegmentEncoder m_open;
    VoiceDetector m_voice;
    Segmenter m_segmenter;
    // Samples from m_twinNext on that the twin has not had yet (m_held[0] is sample m_heldBase).
    std::vector<int16_t> m_held;
    int64_t m_heldBase = 0;
    int64_t m_twinNext = 0;
    int64_t m_twinBegin = -1; // the first sample given to the twin
    bool m_finished = false;
};

} // namespace dictra
