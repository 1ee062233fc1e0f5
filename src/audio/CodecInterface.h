// SPDX-License-Identifier: MIT
#pragma once

// The interface of the audio codec module (libdictra_codec.so), which holds everything that
// needs FFmpeg. The module is loaded on first need, so that FFmpeg and the many libraries it
// pulls in cost an idle application neither start-up time nor memory. Nothing here includes
// FFmpeg. Both sides are built from the same tree with the same compiler and Qt, so C++ types
// may cross; abiVersion guards against a stale module from another build.

#include <QString>
#include <QtGlobal>
#include <cstdint>

namespace dictra::codec {

// Mono 16-bit samples in, AAC-LC in an M4A file out (see AacEncoder).
class Encoder {
public:
    virtual ~Encoder() = default;
    // Appends samples. False on an encoder or write error (see errorString()).
    virtual bool write(const int16_t* samples, qsizetype count) = 0;
    // Encodes what is buffered, drains the encoder and writes the index. True when the file is complete.
    virtual bool finish() = 0;
    virtual QString errorString() const = 0;
};

// Converts interleaved samples to mono 16-bit at another rate (captured audio to 16 kHz; 16 kHz
// recordings to the 24 kHz of a live transcription).
class Resampler {
public:
    virtual ~Resampler() = default;
    // Room needed in `out` for converting `inFrames` more input frames (0 = the flush at the end).
    virtual int outputCapacity(int inFrames) = 0;
    // Converts `inFrames` frames from `in` (nullptr flushes). Returns the samples produced, or a negative error.
    virtual int convert(int16_t* out, int capacity, const uint8_t* in, int inFrames) = 0;
};

// The outcome of encoding a WAV file into an M4A file.
struct TranscodeResult {
    enum class Failure { none, unreadable, compression };
    Failure failure = Failure::none;
    QString reason; // unreadable: the whole message; compression: the reason
    qint64 samples = 0;
};

// Sample layouts of Resampler input; the values match CaptureFormat::Sample.
enum class SampleType { uint8, int16, int32, float32 };

struct Api {
    static constexpr int currentAbiVersion = 2;

    int abiVersion;
    int apiSize; // sizeof(Api) as the module was built
    // The constructors keep a plain signature across the library boundary: null, with the reason
    // in `error`, on failure. CodecModule::createEncoder/createResampler wrap them into results.
    // Creates `path` (mode 0600) and writes the container header.
    Encoder* (*createEncoder)(const QString& path, int sampleRate, QString* error);
    // Fails when the conversion cannot be set up.
    Resampler* (*createResampler)(int sampleRate, int channels, SampleType sample, QString* error);
    // Encodes the WAV file at `wavPath` into `m4aPath` (AAC-LC, mono, 16 kHz).
    TranscodeResult (*transcodeWavToM4A)(const QString& wavPath, const QString& m4aPath);
    // Mono 16-bit samples from inRate to outRate.
    Resampler* (*createRateConverter)(int inRate, int outRate, QString* error);
};

} // namespace dictra::codec

// The module's single exported symbol.
#define DICTRA_CODEC_ENTRY "dictra_codec_api"
using DictraCodecEntry = const dictra::codec::Api* (*)();
