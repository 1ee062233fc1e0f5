// SPDX-License-Identifier: MIT
#include "RecordingWriter.h"

#include "CodecModule.h"
#include "core/DictationFiles.h"
#include "core/LogCategories.h"

#include <QFile>
#include <QLoggingCategory>
#include <cstring>

namespace dictra {

namespace {

// The twin gives up waiting for the codec module after this much audio (2 MB of samples); the
// M4A is then encoded from the WAV file when it is needed.
constexpr size_t maxTwinBacklog = size_t(RecordingWriter::targetSampleRate) * 60;
constexpr int64_t kMargin = int64_t(RecordingWriter::targetSampleRate) * RecordingWriter::kSpeechMarginMs / 1000;
// A pause held back longer than this (a minute) is given to the twin after all: memory stays
// bounded, and only the trailing trim is lost.
constexpr int64_t kMaxHeld = int64_t(RecordingWriter::targetSampleRate) * 60;

// Maps the capture enum to the codec module's own sample type. The return after the switch is
// reached only by a value outside the enumerators, which is then treated as int16.
codec::SampleType sampleTypeOf(CaptureFormat::Sample sample)
{
    switch (sample) {
    case CaptureFormat::Sample::uint8:
        return codec::SampleType::uint8;
    case CaptureFormat::Sample::int16:
        return codec::SampleType::int16;
    case CaptureFormat::Sample::int32:
        return codec::SampleType::int32;
    case CaptureFormat::Sample::float32:
        return codec::SampleType::float32;
    }
    return codec::SampleType::int16;
}

// A converter from the capture format to the target, loading the codec module first.
Expected<std::unique_ptr<codec::Resampler>, RecorderFailure> makeResampler(CodecModule& codec,
                                                                           const CaptureFormat& format)
{
    const Expected<const codec::Api*, RecorderFailure> api = codec.load();
    if (!api)
        return unexpected(api.error());
    return CodecModule::createResampler(*api.value(), format.sampleRate, format.channels, sampleTypeOf(format.sample));
}

} // namespace

Expected<std::unique_ptr<RecordingWriter>, RecorderFailure> RecordingWriter::create(const QString& wavPath,
                                                                                    const QString& twinPath,
                                                                                    const CaptureFormat& format,
                                                                                    std::shared_ptr<CodecModule> codec)
{
    std::unique_ptr<RecordingWriter> w(new RecordingWriter);
    w->m_format = format;
    w->m_codec = std::move(codec);
    w->m_twinPath = twinPath;
    w->m_wavPath = wavPath;
    Expected<std::unique_ptr<WavWriter>, RecorderFailure> wav = WavWriter::create(wavPath, targetSampleRate);
    if (!wav)
        return unexpected(wav.error());
    w->m_wav = std::move(wav).value();

    if (!format.isTarget()) {
        Expected<std::unique_ptr<codec::Resampler>, RecorderFailure> resampler = makeResampler(*w->m_codec, format);
        if (!resampler) {
            w->m_wav.reset();
            DictationFiles::removeFile(wavPath);
            return unexpected(RecorderFailure::platform(QStringLiteral("Cannot convert the microphone's format: ") +
                                                        resampler.error().description));
        }
        w->m_resampler = std::move(resampler).value();
        w->m_inputFrameBytes = format.channels * CaptureFormat::bytesPerSample(format.sample);
    }

    if (const codec::Api* api = w->m_codec->loadedApi()) {
        w->startTwin(api);
    } else if (w->m_codec->hasFailed()) {
        w->dropTwin(QStringLiteral("the codec module is not available"));
    } else {
        w->m_twinPending = true;
        w->m_codec->loadInBackground();
    }
    return w;
}

// Ends the pending state, whether or not an encoder can be made. On success the backlog is encoded
// first, so the caller must pass its current block to writeTwin only afterwards to keep the
// samples in order.
void RecordingWriter::startTwin(const codec::Api* api)
{
    m_twinPending = false;
    Expected<std::unique_ptr<codec::Encoder>, RecorderFailure> twin =
        CodecModule::createEncoder(*api, m_twinPath, targetSampleRate);
    if (!twin) {
        dropTwin(twin.error().description);
        return;
    }
    m_twin = std::move(twin).value();
    if (!m_twinBacklog.empty()) {
        std::vector<int16_t> backlog;
        // Swapping moves the samples into a local vector, so the member is empty and the memory is
        // released when this block ends.
        backlog.swap(m_twinBacklog);
        writeTwin(backlog.data(), qint64(backlog.size()));
    }
}

void RecordingWriter::dropTwin(const QString& reason)
{
    qCWarning(lcWriter) << "No M4A twin for this recording:" << reason;
    m_twinPending = false;
    m_twinBacklog = {};
    m_twin.reset();
    DictationFiles::removeFile(m_twinPath);
}

RecordingWriter::~RecordingWriter() = default;

void RecordingWriter::append(const char* data, qint64 bytes)
{
    if (m_finished || bytes <= 0)
        return;
    if (!m_resampler) {
        // Already 16 kHz mono 16-bit. Blocks hold whole samples; a stray odd byte is carried over.
        const uint8_t* p = reinterpret_cast<const uint8_t*>(data);
        // The first byte of this block completes the sample split by the previous one. It must be
        // written before the rest, or every later sample would be read one byte off.
        if (!m_carry.empty()) {
            m_carry.push_back(*p);
            int16_t s;
            std::memcpy(&s, m_carry.data(), sizeof s);
            m_carry.clear();
            writeTarget(&s, 1);
            ++p;
            --bytes;
        }
        const qint64 count = bytes / 2;
        if (count > 0) {
            // Copied rather than cast, because the bytes may not be aligned for int16_t, notably
            // after the step past a carried byte.
            m_converted.resize(static_cast<size_t>(count));
            std::memcpy(m_converted.data(), p, static_cast<size_t>(count) * 2);
            writeTarget(m_converted.data(), count);
        }
        if (bytes % 2)
            m_carry.push_back(p[bytes - 1]);
        return;
    }

    const int frameBytes = m_inputFrameBytes;
    // New bytes join the remainder of the last block, and only whole frames are converted. With
    // 8-byte frames and 20 bytes held, 2 frames go to the resampler and 4 bytes stay for the next
    // call.
    m_carry.insert(m_carry.end(), reinterpret_cast<const uint8_t*>(data),
                   reinterpret_cast<const uint8_t*>(data) + bytes);
    const int inFrames = static_cast<int>(m_carry.size() / static_cast<size_t>(frameBytes));
    if (inFrames == 0)
        return;
    const int capacity = m_resampler->outputCapacity(inFrames);
    // The frames are discarded here too, so that m_carry never holds more than a partial frame
    // between calls.
    if (capacity <= 0) {
        m_carry.erase(m_carry.begin(), m_carry.begin() + inFrames * frameBytes);
        return;
    }
    m_converted.resize(static_cast<size_t>(capacity));
    const int produced = m_resampler->convert(m_converted.data(), capacity, m_carry.data(), inFrames);
    m_carry.erase(m_carry.begin(), m_carry.begin() + inFrames * frameBytes);
    if (produced > 0)
        writeTarget(m_converted.data(), produced);
}

void RecordingWriter::writeTarget(const int16_t* samples, qint64 count)
{
    if (!m_wav->write(samples, count))
        return;
    m_frames.fetch_add(count, std::memory_order_acq_rel);
    if (m_tap)
        m_tap->samples(samples, count);
    m_voice.push(samples, count);
    m_held.insert(m_held.end(), samples, samples + count);
    for (const SampleRange& segment :
         m_segmenter.update(m_voice.speech(), m_voice.decidedSamples(), m_voice.inSpeech())) {
        qCDebug(lcWriter) << "segment closed at pause:" << segment.begin << "to" << segment.end;
        announce(segment, false, completeOpenSegment(segment));
        openSegment(segment.end);
    }

    const int64_t written = m_voice.samplesSeen();
    if (!m_voice.heardSpeech()) {
        // Keep what may still turn out to lead into speech: the margin before the undecided part
        // and the frames of an onset being judged.
        skipHeld(m_voice.decidedSamples() - kMargin - VoiceDetector::kOnsetFrames * VoiceDetector::kFrameSamples);
        return;
    }
    skipHeld(m_voice.firstSpeechBegin() - kMargin);
    int64_t upTo = m_voice.inSpeech() ? m_voice.decidedSamples() : m_voice.lastSpeechEnd() + kMargin;
    if (written - m_twinNext > kMaxHeld)
        upTo = written - kMaxHeld / 2;
    releaseToTwin(std::min(upTo, written));
}

// Hands a closed segment to the sink: the samples to encode (the dictation's ends trimmed as the
// twin's are) and whether any speech falls in it.
void RecordingWriter::announce(const SampleRange& segment, bool last, const QString& file)
{
    if (!m_segmentSink) {
        if (!file.isEmpty())
            DictationFiles::removeFile(file);
        return;
    }
    const std::vector<SampleRange>& speech = m_voice.speech();
    const SampleRange range = uploadRange(segment, m_announced == 0, last, speech, m_voice.samplesSeen(), kMargin);
    bool hasSpeech = false;
    for (const SampleRange& stretch : speech)
        hasSpeech = hasSpeech || (stretch.begin < range.end && stretch.end > range.begin);
    m_segmentSink(RecordingSegment{m_announced, range.begin, range.end, last, hasSpeech, file});
    ++m_announced;
}

// The file of the segment that closes, when it was encoded as it was written: the samples up to
// the cut, which a pause's samples wait in memory for, complete it.
QString RecordingWriter::completeOpenSegment(const SampleRange& segment)
{
    const int64_t heldEnd = m_heldBase + int64_t(m_held.size());
    if (!m_open.active() || m_open.index() != m_announced || m_open.next() < m_heldBase || segment.end > heldEnd) {
        m_open.drop();
        return {};
    }
    if (segment.end > m_open.next())
        m_open.feed(m_held.data() + (m_open.next() - m_heldBase), m_open.next(), segment.end - m_open.next());
    return m_open.next() == segment.end ? m_open.complete() : QString();
}

// Starts encoding the segment that begins at a cut (the first one is encoded from the file, as
// it closes long before the release). Its samples come with the twin's from then on.
void RecordingWriter::openSegment(int64_t begin)
{
    m_open.drop();
    const codec::Api* api = m_codec->loadedApi();
    if (!api || m_twinPending || begin < m_heldBase || !m_open.start(*api, m_wavPath, m_announced, begin))
        return;
    if (m_twinNext > begin)
        m_open.feed(m_held.data() + (begin - m_heldBase), begin, m_twinNext - begin);
}

// Gives the held samples before upTo to the twin.
void RecordingWriter::releaseToTwin(int64_t upTo)
{
    if (upTo <= m_twinNext)
        return;
    if (m_twinBegin < 0)
        m_twinBegin = m_twinNext;
    feedTwin(m_held.data() + (m_twinNext - m_heldBase), upTo - m_twinNext);
    m_open.feed(m_held.data() + (m_twinNext - m_heldBase), m_twinNext, upTo - m_twinNext);
    skipHeld(upTo);
}

// Forgets the held samples before upTo, which the twin leaves out (or already has).
void RecordingWriter::skipHeld(int64_t upTo)
{
    if (upTo <= m_twinNext)
        return;
    m_twinNext = std::min<int64_t>(upTo, m_heldBase + int64_t(m_held.size()));
    const int64_t stale = m_twinNext - m_heldBase;
    if (stale >= targetSampleRate) {
        m_held.erase(m_held.begin(), m_held.begin() + stale);
        m_heldBase = m_twinNext;
    }
}

void RecordingWriter::feedTwin(const int16_t* samples, qint64 count)
{
    if (m_twinPending) {
        if (const codec::Api* api = m_codec->loadedApi()) {
            startTwin(api);
        } else if (m_codec->hasFailed()) {
            dropTwin(QStringLiteral("the codec module is not available"));
            return;
        } else {
            if (m_twinBacklog.size() + size_t(count) > maxTwinBacklog)
                dropTwin(QStringLiteral("the codec module took too long to load"));
            else
                m_twinBacklog.insert(m_twinBacklog.end(), samples, samples + count);
            return;
        }
    }
    writeTwin(samples, count);
}

void RecordingWriter::writeTwin(const int16_t* samples, qint64 count)
{
    // The first failed write ends the encoder, so finish then reports twinComplete as false.
    if (m_twin && !m_twin->write(samples, count)) {
        qCWarning(lcWriter) << "M4A twin abandoned:" << m_twin->errorString();
        m_twin.reset();
    }
}

RecordingWriter::Result RecordingWriter::finish()
{
    Result result;
    if (m_finished)
        return result;
    if (m_resampler) {
        const int capacity = m_resampler->outputCapacity(0);
        if (capacity > 0) {
            m_converted.resize(static_cast<size_t>(capacity));
            const int produced = m_resampler->convert(m_converted.data(), capacity, nullptr, 0);
            if (produced > 0)
                writeTarget(m_converted.data(), produced);
        }
    }
    m_voice.finish();
    result.speech = m_voice.speech();
    result.segments = m_segmenter.segments();
    if (const SampleRange tail = m_segmenter.finish(m_voice.samplesSeen());
        tail.length() > 0 || result.segments.empty())
        result.segments.push_back(tail);
    if (m_voice.heardSpeech()) {
        releaseToTwin(std::min(m_voice.lastSpeechEnd() + kMargin, m_voice.samplesSeen()));
    } else if (m_twin || m_twinPending) {
        // Nothing to upload unless the user says so; then the whole WAV file is encoded.
        m_twinPending = false;
        m_twinBacklog = {};
        m_twin.reset();
        DictationFiles::removeFile(m_twinPath);
    }
    if (m_announced > 0) {
        const SampleRange tail = m_segmenter.finish(m_voice.samplesSeen());
        announce(tail, true, m_open.active() && m_open.index() == m_announced ? m_open.complete() : QString());
    }
    m_open.drop();
    m_held = {};
    if (m_twinPending && m_frames.load() == 0) {
        // Nothing was captured (a stream that never opened): no twin file appears after the fact.
        m_twinPending = false;
    } else if (m_twinPending) {
        // A recording shorter than the module's loading: wait for it rather than encode again later.
        if (const Expected<const codec::Api*, RecorderFailure> api = m_codec->load())
            startTwin(api.value());
        else
            dropTwin(api.error().description);
    }
    m_finished = true;
    if (m_tap)
        m_tap->finished();
    m_wav->close();
    result.frames = m_frames.load();
    if (m_twin) {
        result.twinComplete = m_twin->finish();
        result.twinRange = {m_twinBegin, m_twinNext};
        if (!result.twinComplete)
            qCWarning(lcWriter) << "M4A twin not completed:" << m_twin->errorString();
        m_twin.reset();
    }
    return result;
}

} // namespace dictra
