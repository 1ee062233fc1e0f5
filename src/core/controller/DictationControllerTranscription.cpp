// SPDX-License-Identifier: MIT
// The controller's part after the recording: the queue of transcriptions (the live dictation
// first, then unsent ones in the order asked), their outcomes, and the delivery of the text.
#include "DictationController.h"
#include "core/DebugLog.h"
#include "core/DictationFiles.h"
#include "core/Graphemes.h"
#include "core/LogCategories.h"
#include "core/RecordingFile.h"

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace dictra {
namespace {

// Takes a finished recording to the transcriber and lands the outcome back on the controller. The
// flag m_transcribing lets one transcription run at a time: it is set on the controller's side
// before a job goes to the thread pool, and the failure and unsent outcomes clear it and then
// start the next job. runTranscription() works on a pool thread and its callbacks may come on
// another, so each posts its result back with a queued call, and the queues, the state and the
// unsent list are touched on the controller's own thread. Audio files are deleted once a text has
// come back; after a failure they stay for another try.
QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

// The length of a 16-bit PCM WAV recording from its header's byte rate and its size; none when
// the file is not there or not such a file.
std::optional<double> recordingSeconds(const QString& wavPath)
{
    // The plain PCM header's size: RIFF and format chunks, then the data chunk's own header. The
    // samples are taken to start right after it.
    constexpr qint64 kHeaderBytes = 44;
    // As every reader of a recording: a FIFO or a link in its place is no recording.
    const Expected<UniqueFd, QString> file = recordingfile::openForReading(wavPath);
    if (!file)
        return std::nullopt;
    struct stat st {};
    if (::fstat(file.value().get(), &st) != 0)
        return std::nullopt;
    QByteArray header(kHeaderBytes, Qt::Uninitialized);
    // Reads at offset 0 without moving the file position. An error (-1) or a short read leaves
    // fewer than 44 bytes after the truncate, which the check below turns into "none".
    const ssize_t got = ::pread(file.value().get(), header.data(), size_t(kHeaderBytes), 0);
    header.truncate(got > 0 ? qsizetype(got) : 0);
    if (header.size() < kHeaderBytes || !header.startsWith("RIFF") || header.mid(8, 4) != "WAVE")
        return std::nullopt;
    const auto byte = [&header](int i) { return quint32(quint8(header.at(i))); };
    // The byte rate is stored little-endian at offsets 28 to 31. The cast through quint8 keeps a
    // byte above 127 from being sign-extended: 00 7D 00 00 gives 0x7D00, which is 32000 bytes per
    // second.
    const quint32 byteRate = byte(28) | byte(29) << 8 | byte(30) << 16 | byte(31) << 24;
    // A zero rate would make the division below meaningless.
    if (byteRate == 0)
        return std::nullopt;
    // For example 320044 bytes at 32000 bytes per second: (320044 - 44) / 32000 = 10 seconds. The
    // size was taken before the header was read, so the max keeps a file that was still shorter at
    // that moment from giving a negative length.
    return double(std::max<qint64>(0, qint64(st.st_size) - kHeaderBytes)) / byteRate;
}

// The seconds of audio for the history: what the service counted, else the recording's length.
std::optional<double> audioSeconds(const Transcript& transcript, std::optional<double> recorded)
{
    return transcript.audioSeconds ? transcript.audioSeconds : recorded;
}

// The error is optional: a failure that carries only a description has no kind and never counts as
// a missing model.
bool isModelNotFound(const TranscriptionFailure& failure)
{
    return failure.error && failure.error->kind() == TranscriptionError::Kind::modelNotFound;
}

// Maps the transcriber's failure to the error the user sees. Without a typed error only the
// description is left, so it becomes the general transcription failure.
RecordingError recordingErrorFor(const TranscriptionFailure& failure)
{
    if (!failure.error)
        return RecordingError::transcriptionFailed(failure.description);
    const TranscriptionError& e = *failure.error;
    switch (e.kind()) {
    case TranscriptionError::Kind::networkError:
        return RecordingError::networkError(e.message());
    case TranscriptionError::Kind::timeout:
        return RecordingError::transcriptionTimeout();
    case TranscriptionError::Kind::invalidAPIKey:
        return RecordingError::invalidAPIKey();
    case TranscriptionError::Kind::noAPIKey:
        return RecordingError::noAPIKey();
    case TranscriptionError::Kind::emptyTranscription:
        return RecordingError::emptyTranscription();
    case TranscriptionError::Kind::modelNotFound:
        return RecordingError::modelUnavailable(e.message());
    // These kinds have no error of their own for the user and share the general one after the
    // switch. With no default label, a compiler's switch warning can point out a kind added later.
    case TranscriptionError::Kind::serverError:
    case TranscriptionError::Kind::alreadyInProgress:
    case TranscriptionError::Kind::invalidResponse:
    case TranscriptionError::Kind::fileNotFound:
        break;
    }
    return RecordingError::transcriptionFailed(e.errorDescription());
}

} // namespace

// Takes one of three ways: the live session is finished, the recording is parked in m_liveNext
// while another transcription runs, or its file is sent at once.
void DictationController::transcribe(const QString& audioPath)
{
    qCInfo(lcTrace).noquote() << QStringLiteral("[DictraDesk] transcribe() called for: ") + fileName(audioPath);
    qCInfo(lcController).noquote() << QStringLiteral("[DictationController] Starting transcription for: ") +
                                          fileName(audioPath);
    if (m_liveActive && !m_transcribing) {
        m_liveActive = false;
        // Set before finish(), so that an unsent dictation asked for while the live session wraps
        // up waits in the queue. It stays set if liveFinished() has to fall back to the file.
        m_transcribing = true;
        m_live->finish(
            [this, audioPath](std::optional<Transcript> transcript) { liveFinished(audioPath, transcript); });
        return;
    }
    // An unsent dictation being sent goes first: this one's file follows it.
    endLive();
    if (m_transcribing) {
        // An unsent dictation is on its way; this one follows it, before any other.
        m_liveNext = audioPath;
        return;
    }
    // Set here and not in the pool job: the job may start later, and a request arriving in between
    // must already see it.
    m_transcribing = true;
    QThreadPool::globalInstance()->start([this, audioPath] { runTranscription(audioPath, true); });
}

// Queues a kept dictation for another try. An unknown path does nothing, and neither does one
// already marked as sending, so asking twice cannot queue the same file twice.
void DictationController::sendUnsent(const QString& wavPath)
{
    const UnsentDictation* entry = m_unsent.find(wavPath);
    if (!entry || entry->sending)
        return;
    // With no audio left there is nothing to send, so the entry is dropped instead of being left
    // to fail each time.
    if (UnsentDictations::audioFileOf(wavPath).isEmpty()) {
        m_unsent.remove(wavPath);
        return;
    }
    qCInfo(lcController).noquote() << QStringLiteral("[DictationController] Sending an unsent dictation: ") +
                                          fileName(wavPath);
    // A failure shown in the pill whose dictation is this one is over once it is sent again.
    if (m_state.state().isError() && m_state.currentRecordingPath() == wavPath)
        m_state.discard();
    // Marked before it is queued: from here on a second send or a discard of the same path is
    // turned away.
    m_unsent.setSending(wavPath, true);
    m_sendQueue.append(wavPath);
    // Starts it at once when nothing is running; otherwise it waits until the running
    // transcription settles.
    startNextTranscription();
}

// Deletes the audio and the entry for good. An entry that is being sent is left alone, because the
// upload still needs its file.
void DictationController::discardUnsent(const QString& wavPath)
{
    const UnsentDictation* entry = m_unsent.find(wavPath);
    if (!entry || entry->sending)
        return;
    DictationFiles::removeAll(wavPath);
    qCInfo(lcController).noquote() << QStringLiteral("[DictationController] Discarded an unsent dictation: ") +
                                          fileName(wavPath);
    m_unsent.remove(wavPath);
}

// Called whenever something is queued or has settled. It starts at most one job, and the live
// dictation in m_liveNext goes before the unsent ones, which leave m_sendQueue in the order they
// were added.
void DictationController::startNextTranscription()
{
    if (m_transcribing)
        return;
    if (m_liveNext) {
        // Copied out first, since the reset destroys the string it refers to.
        const QString next = *m_liveNext;
        m_liveNext.reset();
        m_transcribing = true;
        QThreadPool::globalInstance()->start([this, next] { runTranscription(next, true); });
        return;
    }
    if (m_sendQueue.isEmpty())
        return;
    const QString next = m_sendQueue.takeFirst();
    m_transcribing = true;
    QThreadPool::globalInstance()->start([this, next] { runTranscription(next, false); });
}

// Runs on a pool thread: compresses the recording if it can, then hands the audio to the
// transcriber. live chooses where the result goes: finishSuccess() or finishFailure() for the
// current dictation, finishUnsent() for a queued one.
void DictationController::runTranscription(const QString& wavPath, bool live)
{
    qCInfo(lcController).noquote() << QStringLiteral("[DictationController] Compressing audio to M4A...");
    // Measured before the compression, which removes the WAV file when it succeeds. On a retry
    // that has only the compressed file this is empty, and the length then comes from the service
    // or stays unknown.
    const std::optional<double> recorded = recordingSeconds(wavPath);
    QString toSend = wavPath;
    const QString twin = compressedTwin(wavPath);
    if (!QFile::exists(wavPath) && QFile::exists(twin)) {
        // A retry after a failure that followed a successful compression: the WAV file is
        // gone and the compressed file is the audio to send.
        qCInfo(lcController).noquote() << QStringLiteral("[DictationController] Reusing compressed audio: ") +
                                              fileName(twin);
        toSend = twin;
    } else {
        auto compressed = m_ports.recorder.compressToM4A(wavPath);
        if (compressed) {
            qCInfo(lcController).noquote()
                << QStringLiteral("[DictationController] Compression successful: ") + fileName(compressed.value());
            toSend = compressed.value();
        } else {
            // A failed compression does not stop the dictation: toSend still names the WAV file.
            qCInfo(lcController).noquote()
                << QStringLiteral("[DictationController] Compression failed, using original WAV: ") +
                       compressed.error();
        }
    }

    qCInfo(lcTrace).noquote() << QStringLiteral("[DictraDesk] Calling transcription API...");
    qCInfo(lcController).noquote() << QStringLiteral("[DictationController] Calling transcription API...");

    if (!live) {
        m_ports.transcriber.transcribe(toSend, [this, wavPath, toSend, recorded](TranscriberPort::Result result) {
            // Deleted only after a success, so a dictation that failed again still has its audio
            // for the next send.
            if (result)
                DictationFiles::removeFile(toSend);
            // The transcriber may call back on any thread; the queued call moves the outcome to
            // the controller's thread, where the unsent list and the queue are handled.
            QMetaObject::invokeMethod(
                this, [this, wavPath, result, recorded] { finishUnsent(wavPath, result, recorded); },
                Qt::QueuedConnection);
        });
        return;
    }
    m_ports.transcriber.transcribe(toSend, [this, wavPath, toSend, recorded](TranscriberPort::Result result) {
        if (result) {
            const Transcript transcript = result.value();
            const QString text = transcript.text;
            qCInfo(lcTrace).noquote() << QStringLiteral("[DictraDesk] Transcription SUCCESS: \"") +
                                             graphemePrefix(text, 50) + QStringLiteral("...\"");
            qCInfo(lcController).noquote() << QStringLiteral("[DictationController] Transcription SUCCESS: ") +
                                                  QString::number(graphemeCount(text)) + QStringLiteral(" characters");
            // Taken here and not in the queued call, so that time spent waiting in the event loop
            // counts against the clean-up's deadline.
            const auto arrived = CleanupPort::Clock::now();
            DictationFiles::removeFile(toSend);
            QMetaObject::invokeMethod(
                this,
                [this, wavPath, transcript, recorded, arrived] {
                    finishSuccess(wavPath, transcript, recorded, arrived);
                },
                Qt::QueuedConnection);
            return;
        }
        const TranscriptionFailure failure = result.error();
        // A typed error is one the transcriber could classify; without one only the description is
        // known. The two differ here just in the log line.
        if (failure.error) {
            qCInfo(lcTrace).noquote() << QStringLiteral("[DictraDesk] Transcription ERROR: ") + failure.description;
            qCInfo(lcController).noquote()
                << QStringLiteral("[DictationController] Transcription ERROR: ") + failure.description;
        } else {
            qCInfo(lcTrace).noquote() << QStringLiteral("[DictraDesk] Transcription UNEXPECTED ERROR: ") +
                                             failure.description;
            qCInfo(lcController).noquote()
                << QStringLiteral("[DictationController] Transcription UNEXPECTED ERROR: ") + failure.description;
        }
        QMetaObject::invokeMethod(
            this, [this, failure, wavPath] { finishFailure(failure, wavPath); }, Qt::QueuedConnection);
    });
}

// Ends the live session's part. m_transcribing is still set from transcribe(), so in both branches
// no queued dictation can slip in before this one has its outcome.
void DictationController::liveFinished(const QString& wavPath, const std::optional<Transcript>& transcript)
{
    if (!transcript) {
        // Whatever went wrong on the way, the recording is complete on disk: it is sent as a file.
        qCInfo(lcController).noquote() << QStringLiteral(
                                              "[AppDelegate] Live transcription unavailable, sending the recording: ") +
                                              fileName(wavPath);
        QThreadPool::globalInstance()->start([this, wavPath] { runTranscription(wavPath, true); });
        return;
    }
    qCInfo(lcController).noquote() << QStringLiteral("[AppDelegate] Live transcription SUCCESS: ") +
                                          QString::number(graphemeCount(transcript->text)) +
                                          QStringLiteral(" characters");
    // Read before the next line deletes the file it is measured from.
    const std::optional<double> recorded = recordingSeconds(wavPath);
    DictationFiles::removeAll(wavPath);
    // The text came without the file being sent, so the recorder is told to drop what else it
    // holds for this recording.
    m_ports.recorder.recordingDelivered(wavPath);
    finishSuccess(wavPath, *transcript, recorded, CleanupPort::Clock::now());
}

// Applies the rules as they stand at this moment, so a change made while the transcription was on
// its way already counts.
QString DictationController::finalText(const QString& transcript)
{
    // After the clean-up (when it ran), before the text is kept and delivered: the user's own words.
    const QString text = m_textRules.current().apply(transcript);
    // Only the two lengths are logged here, not the words.
    if (text != transcript)
        qCInfo(lcText) << "The user's replacements changed the text:" << graphemeCount(transcript) << "->"
                       << graphemeCount(text) << "characters";
    return text;
}

void DictationController::finishFailure(const TranscriptionFailure& failure, const QString& wavPath)
{
    // Cleared first, or startNextTranscription() at the end would return without starting
    // anything.
    m_transcribing = false;
    const RecordingError error = recordingErrorFor(failure);
    // The error is shown only while the state still says transcribing. If it has moved on in the
    // meantime, a late failure must not overwrite it.
    if (m_state.state().kind() == AppState::Kind::transcribing)
        m_state.setState(AppState::error(error));
    // No retry can help until another model is chosen: the audio waits in the unsent list, so
    // that one Send after the switch brings the text back.
    if (isModelNotFound(failure) && !UnsentDictations::audioFileOf(wavPath).isEmpty()) {
        qCInfo(lcController).noquote()
            << QStringLiteral("[DictationController] Keeping the dictation as unsent until another model is chosen: ") +
                   fileName(wavPath);
        m_unsent.add(wavPath, error.errorDescription());
    }
    if (failure.error && failure.error->kind() == TranscriptionError::Kind::noAPIKey)
        promptForKey();
    // Sent before the next job starts, so directly connected listeners see the controller between
    // two transcriptions.
    emit transcriptionSettled();
    startNextTranscription();
}

// The outcome of a queued dictation. It does not touch the state, which belongs to the current
// dictation, and the transcript goes through the user's replacements but not through the clean-up
// pass.
void DictationController::finishUnsent(const QString& wavPath, const TranscriberPort::Result& result,
                                       std::optional<double> recorded)
{
    m_transcribing = false;
    if (result) {
        const QString& transcript = result.value().text;
        const QString text = finalText(transcript);
        // Removes what is left beside the sent file, such as a WAV file whose compressed twin was
        // the one uploaded.
        DictationFiles::removeAll(wavPath);
        m_unsent.remove(wavPath);
        // The transcript is passed as the original only when the replacements changed it; an empty
        // string tells the history that the text is as it came.
        m_ports.history.addEntry(text, audioSeconds(result.value(), recorded), result.value().model,
                                 text == transcript ? QString() : transcript);
        // Our own window has the focus now: the text waits on the clipboard instead of a paste.
        const bool copied = m_ports.output.copyText(text);
        qCInfo(lcController).noquote() << QStringLiteral("[DictationController] Unsent dictation transcribed: ") +
                                              fileName(wavPath);
        raiseNotice(copied ? tr("An unsent dictation was transcribed and copied to the clipboard")
                           : tr("An unsent dictation was transcribed; it is in the history"));
    } else {
        const RecordingError error = recordingErrorFor(result.error());
        qCInfo(lcController).noquote() << QStringLiteral("[DictationController] Unsent dictation failed again: ") +
                                              error.errorDescription();
        // The entry is not removed and its audio is still on disk, so the user can send it again.
        m_unsent.setFailed(wavPath, error.errorDescription());
        if (error.kind() == RecordingError::Kind::noAPIKey)
            promptForKey();
    }
    emit transcriptionSettled();
    startNextTranscription();
}

// Only starts the delivery: the port tells the outcome through its delivered() signal, which may
// come before this call returns.
void DictationController::insertText(const QString& text)
{
    m_ports.output.deliverText(text);
}

// Turns a delivery's outcome into a notification where the user needs one. An ordinary paste and a
// debounced delivery stay silent.
void DictationController::textDelivered(const OutputResult& result)
{
    switch (result.kind) {
    case OutputResult::Kind::pasted:
        if (result.restoreSkipped)
            showNotification(tr("Your clipboard could not be copied in time; the dictated text stays on it"));
        break;
    case OutputResult::Kind::debounced:
        break;
    case OutputResult::Kind::copiedToClipboard:
        // The output's own message goes first, as it may say why the text was not pasted; the
        // fixed text stands in when there is none.
        showNotification(result.message.isEmpty() ? QStringLiteral("Copied to clipboard") : result.message);
        break;
    case OutputResult::Kind::failed:
        showNotification(QStringLiteral("Paste failed: ") + result.message);
        break;
    }
}

void DictationController::showNotification(const QString& message)
{
    qCInfo(lcTrace).noquote() << QStringLiteral("Notification: ") + message;
    emit notification(message);
}

void DictationController::promptForKey()
{
    emit addAPIKeyPromptRequested();
}

} // namespace dictra
