// SPDX-License-Identifier: MIT
#pragma once

#include "RecorderError.h"
#include "core/Expected.h"

#include <QString>
#include <cstdint>
#include <memory>

struct sf_private_tag;

namespace dictra {

// A 16-bit PCM mono WAV file written with libsndfile. The header is rewritten after every
// write, so the file is playable up to its last sample at any moment (a crash loses nothing
// already written).
class WavWriter final {
public:
    // Creates a new file (mode 0600; fails if the name exists), or says why it cannot.
    static Expected<std::unique_ptr<WavWriter>, RecorderFailure> create(const QString& path, int sampleRate);
    ~WavWriter();

    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Appends samples; false when the file could not take all of them.
    bool write(const int16_t* samples, qint64 count);
    // Finalises the header and closes the file. Calling it again does nothing.
    void close();

    qint64 framesWritten() const { return m_frames; }

private:
    explicit WavWriter(sf_private_tag* file) : m_file(file) {}

    sf_private_tag* m_file;
    qint64 m_frames = 0;
};

} // namespace dictra
