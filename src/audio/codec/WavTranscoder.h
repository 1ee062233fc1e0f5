// SPDX-License-Identifier: MIT
#pragma once

#include "audio/CodecInterface.h"

#include <QString>

namespace dictra {

// Encodes a WAV file into an M4A file at `m4aPath` (AAC-LC, mono, 16 kHz), converting whatever
// sample format, rate and channel count the WAV file holds. Only the WAV reader is used, so a
// file of any other kind is refused rather than probed. Returns the number of samples encoded.
// A failure leaves a partial file at `m4aPath` for the caller to remove.
codec::TranscodeResult transcodeWavToM4A(const QString& wavPath, const QString& m4aPath);

} // namespace dictra
