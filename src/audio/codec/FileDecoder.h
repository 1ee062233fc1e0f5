// SPDX-License-Identifier: MIT
#pragma once

#include "audio/CodecInterface.h"

namespace dictra {

// Decodes the first audio stream of any file FFmpeg reads (audio or video) into 16 kHz mono
// 16-bit samples, handed to `sink` in pieces. The file is opened without blocking, without
// following a symbolic link, and must be a regular file.
codec::DecodeResult decodeToMono16k(const QString& path, const codec::SampleSink& sink);

} // namespace dictra
