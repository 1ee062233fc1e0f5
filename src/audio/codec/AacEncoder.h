// SPDX-License-Identifier: MIT
#pragma once

#include "FfmpegHandles.h"
#include "audio/CodecInterface.h"
#include "audio/RecorderError.h"
#include "core/Expected.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace dictra {

// Encodes mono audio to AAC-LC in an M4A file, a block of samples at a time. Samples are
// collected into the encoder's 1024-sample frames; finish() encodes the rest, drains the
// encoder and writes the file's index. A file that is never finished has no index and is
// not playable, which is why callers write to a temporary name.
class AacEncoder final : public codec::Encoder {
public:
    // FFmpeg's native encoder overshoots its nominal rate at 16 kHz mono: 22 kbit/s nominal comes
    // out near 30 kbit/s (about 3.8 KB a second of speech), which keeps speech well intelligible.
    static constexpr int defaultBitRate = 22000;

    // Creates `path` (mode 0600, replacing a file already there) and writes the container header.
    // Fails with FFmpeg's or the file system's reason when the encoder, muxer or file cannot be set up.
    static Expected<std::unique_ptr<AacEncoder>, RecorderFailure> create(const QString& path, int sampleRate,
                                                                         int bitRate = defaultBitRate);
    ~AacEncoder() override;

    AacEncoder(const AacEncoder&) = delete;
    AacEncoder& operator=(const AacEncoder&) = delete;

    // Appends samples in the range [-1, 1]. False on an encoder or write error (see errorString()).
    bool write(const float* samples, qsizetype count);
    // Appends 16-bit samples.
    bool write(const int16_t* samples, qsizetype count) override;
    // Encodes what is buffered, flushes the encoder and writes the trailer. The file is complete
    // when this returns true. Calling it again does nothing.
    bool finish() override;

    bool isFinished() const { return m_finished; }
    qint64 samplesWritten() const { return m_samplesIn; }
    QString errorString() const override { return m_error; }

private:
    AacEncoder() = default;
    bool encodePending(bool all);
    bool sendFrame(const AVFrame* frame);
    bool fail(const QString& what, int code);

    ffmpeg::OutputPtr m_muxer;
    ffmpeg::CodecContextPtr m_codec;
    ffmpeg::FramePtr m_frame;
    ffmpeg::PacketPtr m_packet;
    AVStream* m_stream = nullptr;
    std::vector<float> m_pending;
    int64_t m_nextPts = 0;
    qint64 m_samplesIn = 0;
    bool m_finished = false;
    bool m_failed = false;
    QString m_error;
};

} // namespace dictra
