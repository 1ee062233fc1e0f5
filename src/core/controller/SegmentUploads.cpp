// SPDX-License-Identifier: MIT
#include "SegmentUploads.h"

#include "core/DictationFiles.h"
#include "core/LogCategories.h"
#include "core/text/SegmentText.h"

#include <QThreadPool>
#include <QTimer>
#include <utility>

namespace dictra {

// Turns the segments of one long recording into a single transcript while the recording is still
// going on. Each segment passes through the stages of its part: encoded on the thread pool one at
// a time unless it comes with a file, sent on a free lane, then done. finish() leaves a callback,
// and the last part to be done joins the texts. A single failure gives up on the segments and
// answers with nothing, so that the whole recording is sent instead. Late results carry the
// generation they started in and are dropped when m_generation has moved on.
SegmentUploads::SegmentUploads(RecorderPort& recorder, TranscriberPort& transcriber, QObject* parent)
    : QObject(parent), m_recorder(recorder), m_transcriber(transcriber), m_keepOpen(new QTimer(this))
{
    // Well within the idle limit of common servers (5 s and up), and costing nothing while the
    // connection stays open.
    m_keepOpen->setInterval(2000);
    connect(m_keepOpen, &QTimer::timeout, this, &SegmentUploads::keepLanesOpen);
}

// A busy lane is skipped, as its connection is in use by the segment being sent.
void SegmentUploads::keepLanesOpen()
{
    for (int lane = 0; lane < int(m_laneBusy.size()); ++lane) {
        if (!m_laneBusy[size_t(lane)])
            m_transcriber.prepareSegmentLane(lane);
    }
}

// abandon() has to come first: it clears the very fields set after it, and it makes results of the
// previous recording stale.
void SegmentUploads::begin(const QString& wavPath, bool enabled)
{
    abandon();
    m_wavPath = wavPath;
    m_enabled = enabled;
}

// True once a segment of this recording has been announced. It stays true after a failure;
// finish() then answers with nothing.
bool SegmentUploads::covers(const QString& wavPath) const
{
    return m_enabled && !m_wavPath.isEmpty() && wavPath == m_wavPath && !m_parts.empty();
}

// Looks a part up by its segment's index, not by its position. Results that come back later carry
// the index and search again, so no pointer to a part is held across an asynchronous step.
SegmentUploads::Part* SegmentUploads::partAt(int index)
{
    for (Part& part : m_parts) {
        if (part.segment.index == index)
            return &part;
    }
    return nullptr;
}

void SegmentUploads::add(const QString& wavPath, const RecordingSegment& segment)
{
    // Refuses a segment of another recording, one after the tail and one whose index is already
    // known. Its file is deleted here, since no part will own it.
    if (!m_enabled || wavPath != m_wavPath || m_haveTail || partAt(segment.index)) {
        if (!segment.file.isEmpty())
            DictationFiles::removeFile(segment.file);
        return;
    }
    if (m_parts.empty()) {
        // The recording is long: the lanes' connections open now and stay open until its end.
        keepLanesOpen();
        m_keepOpen->start();
    }
    qCInfo(lcController).noquote() << QStringLiteral("[SegmentUploads] Segment %1%2: samples %3 to %4")
                                          .arg(segment.index)
                                          .arg(segment.last ? QStringLiteral(" (the tail)") : QString())
                                          .arg(segment.begin)
                                          .arg(segment.end);
    m_parts.push_back(Part{segment, Stage::announced, QString(), std::nullopt});
    // The tail closes the list: nothing is accepted after it, and the transcript cannot settle
    // before it has come.
    m_haveTail = segment.last;
    if (m_haveTail)
        m_keepOpen->stop();
    if (m_failed || !segment.hasSpeech || segment.end <= segment.begin) {
        if (!segment.file.isEmpty())
            DictationFiles::removeFile(segment.file);
    }
    // After a failure the part is still listed but goes no further.
    if (m_failed)
        return;
    // An empty range counts as silence too, for example samples 48000 to 48000.
    if (!segment.hasSpeech || segment.end <= segment.begin) {
        // Nothing was said in it (a tail of silence): nothing to pay for, nothing to join.
        m_parts.back().stage = Stage::done;
        m_parts.back().transcript = Transcript();
        // This may be the tail, coming after the other parts are done, so no later result would
        // trigger the check.
        return settleWhenComplete();
    }
    if (!segment.file.isEmpty()) {
        // Encoded as it was recorded: ready to go.
        m_parts.back().file = segment.file;
        m_parts.back().stage = Stage::waiting;
        return sendWaiting();
    }
    encodeNext();
}

// Encodes one segment at a time, the earliest announced first; m_encoding holds the others back
// until encoded() clears it.
void SegmentUploads::encodeNext()
{
    if (m_encoding || m_failed)
        return;
    Part* next = nullptr;
    for (Part& part : m_parts) {
        if (part.stage == Stage::announced) {
            next = &part;
            break;
        }
    }
    if (!next)
        return;
    next->stage = Stage::encoding;
    m_encoding = true;
    // The job works on copies of the path and the segment, because m_parts may be cleared while it
    // runs.
    QThreadPool::globalInstance()->start(
        [this, recorder = &m_recorder, wavPath = m_wavPath, segment = next->segment, generation = m_generation] {
            const Expected<QString, QString> file = recorder->encodeSegment(wavPath, segment);
            QMetaObject::invokeMethod(
                this, [this, generation, index = segment.index, file] { encoded(generation, index, file); },
                Qt::QueuedConnection);
        });
}

void SegmentUploads::encoded(quint64 generation, int index, const Expected<QString, QString>& file)
{
    // Cleared for a stale result as well: the flag is shared across recordings, and a new one
    // would otherwise never get to encode.
    m_encoding = false;
    // For example a job started in generation 4 returns after abandon() moved on to 5: no part is
    // found, its file is deleted and the encoding goes on with the current recording.
    Part* part = generation == m_generation ? partAt(index) : nullptr;
    if (!part) {
        if (file)
            DictationFiles::removeFile(file.value());
        return encodeNext();
    }
    if (!file)
        return fail(QStringLiteral("segment %1 could not be encoded: %2").arg(index).arg(file.error()));
    part->file = file.value();
    part->stage = Stage::waiting;
    encodeNext();
    sendWaiting();
}

// Gives each free lane the waiting part with the lowest index. With lane 0 busy and parts 2 and 3
// waiting, lane 1 takes part 2 and part 3 waits for the next free lane.
void SegmentUploads::sendWaiting()
{
    for (int lane = 0; lane < int(m_laneBusy.size()); ++lane) {
        if (m_laneBusy[size_t(lane)] || m_failed)
            continue;
        Part* next = nullptr;
        for (Part& part : m_parts) {
            if (part.stage == Stage::waiting && (!next || part.segment.index < next->segment.index))
                next = &part;
        }
        if (!next)
            return;
        next->stage = Stage::sending;
        m_laneBusy[size_t(lane)] = true;
        qCInfo(lcController).noquote()
            << QStringLiteral("[SegmentUploads] Sending segment %1 on lane %2").arg(next->segment.index).arg(lane);
        m_transcriber.transcribeSegment(
            lane, next->file,
            [this, generation = m_generation, lane, index = next->segment.index,
             file = next->file](TranscriberPort::Result result) {
                // Deleted whatever the result: a failed segment is not sent again, as the whole
                // recording takes its place.
                DictationFiles::removeFile(file);
                QMetaObject::invokeMethod(
                    this, [this, generation, lane, index, result] { sent(generation, lane, index, result); },
                    Qt::QueuedConnection);
            });
    }
}

void SegmentUploads::sent(quint64 generation, int lane, int index, const TranscriberPort::Result& result)
{
    // The lane is free again even when the result is stale, so abandon() must not reset it while
    // the upload is still running.
    m_laneBusy[size_t(lane)] = false;
    Part* part = generation == m_generation ? partAt(index) : nullptr;
    if (part && !result)
        return fail(QStringLiteral("segment %1 failed: %2").arg(index).arg(result.error().description));
    if (part) {
        part->stage = Stage::done;
        part->transcript = result.value();
    }
    // Also reached by a stale result, whose lane can now serve the current recording.
    sendWaiting();
    settleWhenComplete();
}

void SegmentUploads::fail(const QString& why)
{
    qCInfo(lcController).noquote() << QStringLiteral("[SegmentUploads] Sending the whole recording instead: ") + why;
    // Remembered until the next abandon(), so that a finish() that comes after the failure answers
    // with nothing at once.
    m_failed = true;
    m_keepOpen->stop();
    // What is still under way no longer counts; its files go when it comes back.
    ++m_generation;
    // Only waiting parts have a file that nobody else will delete: encoded() and the upload's
    // callback remove those still under way.
    for (const Part& part : m_parts) {
        if (part.stage == Stage::waiting)
            DictationFiles::removeFile(part.file);
    }
    // Emptied before the call, so the callback runs once at most. It is empty when finish() has
    // not been called yet.
    if (Done done = std::exchange(m_done, {}))
        done(std::nullopt);
}

void SegmentUploads::finish(Done done)
{
    // covers() gets its own path here, so it checks only that segments are enabled and at least
    // one was announced.
    if (m_failed || !m_haveTail || !covers(m_wavPath)) {
        if (!m_failed)
            qCInfo(lcController).noquote() << QStringLiteral("[SegmentUploads] The recording's tail never came");
        done(std::nullopt);
        return;
    }
    m_done = std::move(done);
    // All parts may be done already; done is then called before this returns.
    settleWhenComplete();
}

void SegmentUploads::settleWhenComplete()
{
    if (!m_done || !m_haveTail)
        return;
    for (const Part& part : m_parts) {
        if (part.stage != Stage::done)
            return;
    }
    // The parts were announced in recording order.
    QStringList texts;
    // The sum holds only if each part with speech has a length: 30.5 and 28 give 58.5, but one
    // part without a length makes the total unknown, and it stays so.
    std::optional<double> seconds = 0.0;
    QString model;
    for (const Part& part : m_parts) {
        texts.append(part.transcript->text);
        // The first part that names a model gives it for the whole text; silent parts are not sent
        // and name none.
        if (model.isEmpty())
            model = part.transcript->model;
        if (part.segment.hasSpeech)
            seconds = seconds && part.transcript->audioSeconds
                          ? std::optional(*seconds + *part.transcript->audioSeconds)
                          : std::nullopt;
    }
    qCInfo(lcController).noquote() << QStringLiteral("[SegmentUploads] All %1 segments came back").arg(m_parts.size());
    // The callback and the joined text are taken out before abandon() clears m_done and the parts.
    // done runs last, when this object is ready for another recording.
    Done done = std::exchange(m_done, {});
    const Transcript joined(joinSegmentTexts(texts), seconds, model);
    abandon();
    done(joined);
}

// Forgets the recording without telling anyone. m_encoding and the busy lanes are left as they
// are, because work still under way clears them when it returns.
void SegmentUploads::abandon()
{
    ++m_generation;
    m_keepOpen->stop();
    for (const Part& part : m_parts) {
        if (part.stage == Stage::waiting)
            DictationFiles::removeFile(part.file);
    }
    m_parts.clear();
    m_wavPath.clear();
    m_enabled = false;
    m_failed = false;
    m_haveTail = false;
    m_done = {};
}

} // namespace dictra
