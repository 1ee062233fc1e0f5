// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <optional>

namespace dictra::test {

struct WavFacts {
    int sampleRate = 0;
    int channels = 0;
    int format = 0; // libsndfile SF_FORMAT_* bits
    qint64 frames = 0;
    double rms = 0; // of the 16-bit samples
    double seconds() const { return sampleRate ? double(frames) / sampleRate : 0; }
};

// Reads a WAV file with libsndfile; nothing when it is not readable.
std::optional<WavFacts> readWav(const QString& path);

struct M4aFacts {
    QString codec;   // "aac"
    int profile = 0; // FF_PROFILE_AAC_*
    int sampleRate = 0;
    int channels = 0;
    double seconds = 0;        // the track's duration as the container states it
    double decodedSeconds = 0; // decoded samples / rate (whole 1024-sample frames)
};

// Opens an M4A file with libavformat and decodes it whole; nothing when that fails.
std::optional<M4aFacts> probeM4a(const QString& path);

// File permission bits (st_mode & 0777), or -1.
int modeOf(const QString& path);

} // namespace dictra::test
