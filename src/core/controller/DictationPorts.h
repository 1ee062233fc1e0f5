// SPDX-License-Identifier: MIT
#pragma once

#include "core/Expected.h"
#include "core/RecordingSegment.h"
#include "core/cleanup/CleanupStyle.h"
#include "core/output/OutputDispatcher.h"
#include "core/transcription/TranscriptionError.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

namespace dictra {

// What the dictation controller needs from the components it drives. The application wires
// the real components in; tests use fakes. Errors arrive as their user-facing descriptions.

// The recorder answers through its signals, as the audio server does not answer at once: each
// startRecording() is answered by started() or startFailed(), each stopRecording() by stopped()
// or stopFailed(), exactly once, maybe before the call returns. A recorder whose audio server
// does not answer fails the request within its own bound.
class RecorderPort : public QObject {
    Q_OBJECT

public:
    virtual bool microphoneAuthorized() const = 0;
    virtual void startRecording() = 0;  // started(): the new WAV file
    virtual void stopRecording() = 0;   // stopped(): the complete WAV file, and whether it holds speech
    virtual void cancelRecording() = 0; // ends capture, deletes the file; reports nothing
    // Called on a background thread. On success the WAV file is gone and the M4A file is returned.
    virtual Expected<QString, QString> compressToM4A(const QString& wavPath) = 0;
    // The recording's text was delivered without sending its file (the controller deletes the
    // WAV file and its compressed twin): drop whatever else the recorder keeps for it.
    virtual void recordingDelivered(const QString& wavPath) { (void)wavPath; }
    // Called on a background thread: encodes an announced segment (see segmentClosed) of a
    // recording, which may still be in progress, into a file of its own. A recorder that does not
    // cut its recordings refuses.
    virtual Expected<QString, QString> encodeSegment(const QString& wavPath, const RecordingSegment& segment)
    {
        (void)wavPath;
        (void)segment;
        return unexpected(QStringLiteral("Segments are not supported"));
    }

signals:
    void started(const QString& wavPath);
    void startFailed(const QString& description);
    void stopped(const QString& wavPath, bool heardSpeech = true);
    void stopFailed(const QString& description);
    // A long recording was cut at a pause: one segment of it, in order, while it is recorded;
    // the tail (segment.last) before stopped(). Recordings that are never cut announce nothing.
    void segmentClosed(const QString& wavPath, const dictra::RecordingSegment& segment);
};

class TranscriberPort {
public:
    using Result = Expected<Transcript, TranscriptionFailure>;
    virtual ~TranscriberPort() = default;
    // Asynchronous; done is called exactly once, on any thread.
    virtual void transcribe(const QString& audioPath, std::function<void(Result)> done) = 0;
    // A recording has started: open the connection to the service now, so that the upload after
    // it finds it open. Returns at once; reports nothing. Does nothing unless overridden.
    virtual void prepareConnection() {}

    // The segments of one dictation go out side by side, each on one of kSegmentLanes lanes,
    // whose connections are kept open from one segment to the next; a lane takes one at a time.
    static constexpr int kSegmentLanes = 2;
    // Like transcribe(), on the given lane. Unless overridden, the transcriber takes no segments.
    virtual void transcribeSegment(int lane, const QString& audioPath, std::function<void(Result)> done)
    {
        (void)lane;
        (void)audioPath;
        done(unexpected(TranscriptionFailure::platform(QStringLiteral("Segments are not supported"))));
    }
    // Opens the lane's connection now unless it is open (the recording is long enough to be cut,
    // and its connection is kept ready for the next segment). Returns at once.
    virtual void prepareSegmentLane(int lane) { (void)lane; }
};

// Transcribes a dictation while it is recorded (a streaming session). Any failure leaves the
// recording's file to the transcriber.
class LiveTranscriberPort {
public:
    using Done = std::function<void(std::optional<Transcript>)>;
    virtual ~LiveTranscriberPort() = default;
    // Called just before a recording starts: true when this dictation is transcribed live.
    virtual bool begin() = 0;
    // The recording has stopped: done gets the finished transcript, or nothing when the file
    // must be sent instead. Called once, on the main thread, after finish() has returned.
    virtual void finish(Done done) = 0;
    // The recording was cancelled or did not start: the session ends without a word.
    virtual void cancel() = 0;
};

class TextOutputPort : public QObject {
    Q_OBJECT

public:
    // Starts delivering the text; delivered() tells the outcome, once per call, maybe before this
    // returns. By default insertText() delivers it at once.
    virtual void deliverText(const QString& text) { emit delivered(insertText(text)); }
    // The same for a text that replaces the user's selection (an edit's result): the clipboard
    // comes back afterwards whatever the user chose for dictations.
    virtual void deliverReplacement(const QString& text) { deliverText(text); }
    // The delivery of an output that knows its outcome at once.
    virtual OutputResult insertText(const QString& text)
    {
        (void)text;
        return {OutputResult::Kind::failed, QStringLiteral("No output")};
    }
    // Reads the text selected in the focused application (by its copy keystroke, the clipboard
    // given back afterwards); selectionRead() tells it, once per call, maybe before this returns.
    // An output without a clipboard finds no selection.
    virtual void readSelection() { emit selectionRead(QString(), false); }
    // Puts the text on the clipboard without the paste keystroke; false when it was refused.
    // An output without a clipboard refuses.
    virtual bool copyText(const QString& text)
    {
        (void)text;
        return false;
    }

signals:
    void delivered(const dictra::OutputResult& result);
    // found is false when nothing was selected (the clipboard did not change in time).
    void selectionRead(const QString& text, bool found);
};

// A pass that tidies a transcript before it is delivered (a chat model's clean-up).
class CleanupPort {
public:
    using Clock = std::chrono::steady_clock;
    // The tidied text, or the reason (for the log) why the transcript goes out as it came.
    using Result = Expected<QString, QString>;
    virtual ~CleanupPort() = default;
    // Read at each transcript: the user may switch the pass on or off at any time.
    virtual bool enabled() const = 0;
    // How long after the transcript's arrival its text is delivered at the latest.
    virtual std::chrono::milliseconds deadline() const = 0;
    // The styles per application and the default style, read when a dictation starts. The
    // default style everywhere unless overridden.
    virtual cleanup::StyleSettings styles() const { return {}; }
    // Asynchronous; done is called exactly once, on any thread, at the latest at the deadline,
    // counted from arrived (when the transcript came back). Never called for the verbatim style.
    virtual void cleanUp(const QString& transcript, const cleanup::StyleChoice& style, Clock::time_point arrived,
                         std::function<void(Result)> done) = 0;
    // A recording has started: open the connection to the service now. Does nothing unless overridden.
    virtual void prepareConnection() {}
};

// Carries out a spoken instruction on the selected text through a chat model.
class EditPort {
public:
    using Clock = std::chrono::steady_clock;
    struct Failure {
        enum class Kind {
            empty,            // refused: the answer is empty
            tooLong,          // refused: beyond the bound for the selection
            markers,          // refused: the answer holds the request's markers
            selectionTooLong, // not sent: the selection is beyond what is sent
            deadline,         // no answer in time
            failed,           // no key, a bad address, the transport, an error answer
        };
        Kind kind = Kind::failed;
        QString description; // for the log; never holds the key
        QString answer;      // refused: the answer as it came
    };
    using Result = Expected<QString, Failure>;
    virtual ~EditPort() = default;
    // How long after its start an edit of this selection settles at the latest.
    virtual std::chrono::milliseconds deadlineFor(const std::optional<QString>& selection) const = 0;
    // Asynchronous; done is called exactly once, on any thread, at the latest at the deadline
    // counted from started.
    virtual void edit(const QString& instruction, const std::optional<QString>& selection, Clock::time_point started,
                      std::function<void(Result)> done) = 0;
    // An instruction is being recorded: open the connection to the service now.
    virtual void prepareConnection() {}
};

// What the history keeps of an edit: the instruction as said, the selected text (empty when
// none) and the result (or the refused answer).
struct EditRecord {
    QString instruction;
    QString selection;
    QString result;
    std::optional<double> duration;
    QString model;
};

// The application that has the keyboard focus, as the desktop names it.
class FocusPort {
public:
    virtual ~FocusPort() = default;
    // Its names (on X11 its WM_CLASS instance and class, on Wayland its app_id); empty where the
    // desktop does not say. Main thread; answers without waiting on the desktop for long.
    virtual QStringList focusedApplication() = 0;
};

class HistoryPort {
public:
    virtual ~HistoryPort() = default;
    // duration: the audio's seconds; model: the model that wrote the text (both when known);
    // text: as delivered; originalText: the transcript when the text was changed from it, else empty.
    virtual void addEntry(const QString& text, std::optional<double> duration, const QString& model,
                          const QString& originalText) = 0;
    // An edit, kept as an entry of its own kind. Histories that keep no edits drop it.
    virtual void addEditEntry(const EditRecord& record) { (void)record; }
    // The same for a text the clean-up wrote in a style (its stored name): kept with the entry
    // where the history can. By default the style is not kept.
    virtual void addEntryInStyle(const QString& text, std::optional<double> duration, const QString& model,
                                 const QString& originalText, const QString& style)
    {
        (void)style;
        addEntry(text, duration, model, originalText);
    }
};

class ApiKeyPort {
public:
    enum class KeyState { present, absent, keyringLocked, noKeyring };

    virtual ~ApiKeyPort() = default;
    virtual bool hasKey() const = 0;
    // Why there is no key to use. Only present or absent unless overridden.
    virtual KeyState keyState() const { return hasKey() ? KeyState::present : KeyState::absent; }
    // Asks the keyring to unlock; returns at once. Does nothing unless overridden.
    virtual void requestUnlock() {}
};

} // namespace dictra
