// SPDX-License-Identifier: MIT
#include "audio/FileTranscription.h"

#include "audio/AudioSegmenter.h"
#include "audio/CodecModule.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

namespace dictra {

namespace {

// Transcribes a long audio file piece by piece. A worker thread decodes it, cuts it at pauses and
// encodes each piece into a scratch folder, then posts it to the object's own thread. There the
// pieces queue up and go to the transcription manager one at a time, so the texts are gathered in
// file order. Decoding and sending overlap, and the run ends only when both are idle. Success,
// failure and cancelling all leave through end(), which removes the scratch folder and emits one
// closing signal.
Q_LOGGING_CATEGORY(lcFiles, "dictra.files", QtInfoMsg)

QString scratchTemplate()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    // QTemporaryDir creates only the last folder of its path, so the parent must exist.
    QDir().mkpath(base);
    return base + QStringLiteral("/file-transcription-XXXXXX");
}

} // namespace

FileTranscription::FileTranscription(CodecModule& codec, TranscriptionManager& manager, QObject* parent)
    : QObject(parent), m_codec(codec), m_manager(manager), m_alive(std::make_shared<std::atomic<bool>>(true))
{}

// The flag turns late answers from the manager into no-ops, and the cancel makes the decoding
// callbacks return false. The join must come last but before the members go, because the thread
// uses them.
FileTranscription::~FileTranscription()
{
    m_alive->store(false);
    m_cancel = true;
    if (m_thread.joinable())
        m_thread.join();
}

// False means only that a run is already under way. Later problems, including a scratch folder
// that cannot be made, are reported by signal after a return of true.
bool FileTranscription::start(const QString& path, TranscriptionOptions options)
{
    if (m_running)
        return false;
    m_options = std::move(options);
    m_cancel = false;
    m_error.clear();
    m_waiting.clear();
    m_texts.clear();
    m_model.clear();
    m_decodedSeconds = 0;
    m_transcribedSeconds = 0;
    m_scratch = std::make_unique<QTemporaryDir>(scratchTemplate());
    m_running = true;
    if (!m_scratch->isValid()) {
        m_error = tr("No scratch folder for the segments: %1").arg(m_scratch->errorString());
        // Queued, so that the failure signal comes after start() has returned.
        QMetaObject::invokeMethod(this, &FileTranscription::end, Qt::QueuedConnection);
        return true;
    }
    if (m_thread.joinable())
        m_thread.join();
    m_decoding = true;
    qCInfo(lcFiles).noquote() << "Transcribing a file:" << QFileInfo(path).fileName();
    m_thread = std::thread([this, path] { decode(path); });
    return true;
}

// Ends at once only when nothing is outstanding. Otherwise decodingEnded() or answered() gets
// there once the thread or the pending request is done. The emptied queue is how answered()
// recognises a request that was cancelled.
void FileTranscription::cancel()
{
    if (!m_running || m_cancel)
        return;
    m_cancel = true;
    m_waiting.clear();
    if (!m_decoding && !m_sending)
        end();
}

// On the decoding thread.
void FileTranscription::decode(QString path)
{
    // Posted calls run in order on the object's thread, so every segmentReady() comes before
    // decodingEnded(), and the queue and texts are not touched from here.
    auto post = [this](auto call) { QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection); };
    const Expected<const codec::Api*, RecorderFailure> api = m_codec.load();
    if (!api) {
        post([this, error = api.error().description] { decodingEnded(error, false); });
        return;
    }
    const QString folder = m_scratch->path();
    int index = 0;
    QString encodeError;
    PauseFinder finder;
    // The segmenter keeps a reference to the finder, which is therefore declared first and
    // outlives it. Limits are given in samples: seconds times the rate.
    AudioSegmenter segmenter(
        finder, qsizetype(kMaxSegmentSeconds) * kSampleRate, qsizetype(kSearchSeconds) * kSampleRate,
        [&](std::vector<int16_t>&& samples) {
            if (m_cancel)
                return false;
            // The number is padded to four digits: the first file is segment-0001.m4a.
            const QString file = folder + QStringLiteral("/segment-%1.m4a").arg(++index, 4, 10, QLatin1Char('0'));
            auto encoder = CodecModule::createEncoder(*api.value(), file, kSampleRate);
            if (!encoder) {
                encodeError = encoder.error().description;
                return false;
            }
            if (!encoder.value()->write(samples.data(), qsizetype(samples.size())) || !encoder.value()->finish()) {
                encodeError = encoder.value()->errorString();
                return false;
            }
            // Measured after finish(), since the file is complete only then.
            if (QFileInfo(file).size() >= kMaxSegmentBytes) {
                encodeError = tr("A segment came out larger than the service takes");
                return false;
            }
            // The length comes from the sample count: at 16 kHz, 40000 samples are 2.5 s.
            const Segment segment{file, double(samples.size()) / kSampleRate};
            post([this, segment] { segmentReady(segment); });
            return true;
        });
    const codec::DecodeResult result = api.value()->decodeToMono16k(
        path, [&](const int16_t* samples, qsizetype count) { return !m_cancel && segmenter.append(samples, count); });
    bool ok = result.failure == codec::DecodeResult::Failure::none && encodeError.isEmpty();
    // The remainder in the segmenter is encoded only after a decode that neither failed nor was
    // cancelled.
    if (ok && !m_cancel)
        ok = segmenter.finish() && encodeError.isEmpty();
    QString error;
    // An encoding error comes first, because refusing a segment also cuts the decoding short and
    // its result would hide the cause.
    if (!encodeError.isEmpty())
        error = tr("The audio could not be encoded: %1").arg(encodeError);
    else if (result.failure == codec::DecodeResult::Failure::unreadable)
        error = result.reason;
    post([this, error, wasCancelled = bool(m_cancel)] { decodingEnded(error, wasCancelled); });
}

void FileTranscription::segmentReady(const Segment& segment)
{
    // A segment posted before a cancel or failure can still arrive after it; it is dropped, and
    // its file goes with the scratch folder.
    if (m_cancel || !m_error.isEmpty())
        return;
    m_decodedSeconds += segment.seconds;
    m_waiting.append(segment);
    reportProgress();
    sendNext();
}

void FileTranscription::decodingEnded(const QString& error, bool wasCancelled)
{
    Q_UNUSED(wasCancelled);
    // This call is the last thing decode() posts, so the join waits only for the thread to return.
    if (m_thread.joinable())
        m_thread.join();
    m_decoding = false;
    // An error already set by answered() is the earlier cause and is kept.
    if (m_error.isEmpty() && !error.isEmpty())
        m_error = error;
    // No segment arrived although nothing failed, so an empty file is reported as an error instead
    // of an empty text.
    if (m_texts.isEmpty() && m_waiting.isEmpty() && !m_sending && m_error.isEmpty() && !m_cancel &&
        m_decodedSeconds == 0)
        m_error = tr("The file holds no sound");
    if (m_error.isEmpty() && !m_cancel)
        reportProgress();
    if (!m_sending)
        sendNext();
}

void FileTranscription::sendNext()
{
    if (m_sending)
        return;
    // After a cancel or error the end has to wait for the decoder; decodingEnded() calls here
    // again once it has stopped.
    if (m_cancel || !m_error.isEmpty() || (m_waiting.isEmpty() && !m_decoding)) {
        if (!m_decoding)
            end();
        return;
    }
    // The decoder is still working, and segmentReady() calls here again with the next piece.
    if (m_waiting.isEmpty())
        return;
    m_sending = true;
    // The segment stays at the head of the queue until answered() takes it, so its file is kept
    // while the request runs.
    const QString path = m_waiting.constFirst().path;
    // The callback holds its own reference to the flag, which therefore outlives this object and
    // can be checked by a late answer.
    const std::shared_ptr<std::atomic<bool>> alive = m_alive;
    m_manager.transcribe(
        path,
        [this, alive](TranscriptionManager::Result result) {
            if (!alive->load())
                return;
            QMetaObject::invokeMethod(
                this,
                [this, alive, result = std::move(result)] {
                    if (alive->load())
                        answered(result);
                },
                Qt::QueuedConnection);
        },
        m_options);
}

void FileTranscription::answered(const TranscriptionManager::Result& result)
{
    m_sending = false;
    if (m_waiting.isEmpty()) { // cancelled meanwhile
        sendNext();
        return;
    }
    const Segment segment = m_waiting.takeFirst();
    QFile::remove(segment.path);
    if (!result.hasValue()) {
        if (m_error.isEmpty())
            m_error = result.error().description;
        // end() looks at the error before the cancel flag, so this still counts as a failure and
        // not as a cancel.
        m_cancel = true; // the decoding stops too
    } else if (!m_cancel) {
        const QString text = result.value().text.trimmed();
        // A silent piece adds no text, which avoids double spaces in the joined result, but its
        // seconds still count as done.
        if (!text.isEmpty())
            m_texts.append(text);
        if (m_model.isEmpty())
            m_model = result.value().model;
        m_transcribedSeconds += segment.seconds;
        reportProgress();
    }
    sendNext();
}

void FileTranscription::reportProgress()
{
    emit progress(m_transcribedSeconds, m_decodedSeconds, !m_decoding);
}

void FileTranscription::end()
{
    // A second call does nothing, so each run emits only one closing signal.
    if (!m_running)
        return;
    m_running = false;
    m_waiting.clear();
    if (m_scratch)
        m_scratch->remove();
    m_scratch.reset();
    if (!m_error.isEmpty()) {
        qCWarning(lcFiles).noquote() << "File transcription failed:" << m_error;
        emit failed(m_error);
    } else if (m_cancel) {
        qCInfo(lcFiles) << "File transcription cancelled";
        emit cancelled();
    } else {
        qCInfo(lcFiles) << "File transcription finished:" << m_texts.size() << "segments," << m_transcribedSeconds
                        << "s";
        emit finished(m_texts.join(QLatin1Char(' ')), m_transcribedSeconds, m_model);
    }
}

} // namespace dictra
