// SPDX-License-Identifier: MIT
#include "SegmentEncoder.h"

#include "CodecModule.h"
#include "VoiceDetector.h"
#include "core/DictationFiles.h"
#include "core/LogCategories.h"

#include <QFile>
#include <cstdio>

namespace dictra {

// Encodes one segment at a time into a temporary file, which gets the segment's name only once the
// encoder has finished it. start() opens the encoder, feed() appends samples in order of position,
// and complete() or drop() ends the segment. A set m_encoder marks a segment as open; without it
// those three do nothing.
bool SegmentEncoder::start(const codec::Api& api, const QString& wavPath, int index, int64_t begin)
{
    // Must come before the paths are replaced, because drop() deletes the file that m_temporary
    // names.
    drop();
    m_temporary = DictationFiles::temporaryPath(wavPath);
    m_target = DictationFiles::segmentPath(wavPath, index);
    Expected<std::unique_ptr<codec::Encoder>, RecorderFailure> encoder =
        CodecModule::createEncoder(api, m_temporary, VoiceDetector::kSampleRate);
    if (!encoder) {
        qCWarning(lcWriter) << "No encoder for segment" << index << ":" << encoder.error().description;
        DictationFiles::removeFile(m_temporary);
        return false;
    }
    m_encoder = std::move(encoder).value();
    m_index = index;
    m_next = begin;
    return true;
}

void SegmentEncoder::feed(const int16_t* samples, int64_t first, int64_t count)
{
    // With m_next at 1000, a block of 300 samples from 900 gives a skip of 100: the last 200 are
    // written and m_next becomes 1200. A negative skip means samples are missing in between.
    const int64_t skip = m_next - first;
    if (!m_encoder || skip >= count)
        return;
    if (skip > 0) {
        samples += skip;
        count -= skip;
    }
    // A gap would shift everything after it: such a segment is encoded from the WAV file instead.
    if (skip < 0 || !m_encoder->write(samples, count)) {
        qCWarning(lcWriter) << "Segment" << m_index << "is encoded from the recording instead";
        return drop();
    }
    m_next += count;
}

QString SegmentEncoder::complete()
{
    if (!m_encoder)
        return {};
    const bool done = m_encoder->finish();
    // Releasing the encoder here also keeps a later drop() from acting on a segment that is
    // already completed.
    m_encoder.reset();
    if (!done ||
        std::rename(QFile::encodeName(m_temporary).constData(), QFile::encodeName(m_target).constData()) != 0) {
        DictationFiles::removeFile(m_temporary);
        return {};
    }
    return m_target;
}

void SegmentEncoder::drop()
{
    if (!m_encoder)
        return;
    m_encoder.reset();
    DictationFiles::removeFile(m_temporary);
}

} // namespace dictra
