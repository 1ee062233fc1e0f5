// SPDX-License-Identifier: MIT
#pragma once

#include "core/AppState.h"
#include "core/controller/DictationPorts.h"
#include "core/controller/SegmentUploads.h"
#include "core/controller/UnsentDictations.h"
#include "core/text/UserTextRules.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <chrono>
#include <optional>

class QTimer;

namespace dictra {

// Runs one dictation from the request to start recording to the text delivered into the
// focused application. The dictation in progress is described by the state manager's state and
// currentRecordingPath. Main thread, except the transcription task (compression, upload,
// deletion of the sent file), which runs on the thread pool and comes back to the main thread
// for every change of state, the history entry and the output.
//
// Dictations whose audio was kept without a text (left by a crash, or set aside when a new
// dictation starts over a failure) wait in the unsent list; each is sent on request, one
// transcription at a time, the dictation being recorded going first. Its text goes to the
// clipboard and the history, never pasted.
class DictationController final : public QObject {
    Q_OBJECT

public:
    struct Ports {
        RecorderPort& recorder;
        TranscriberPort& transcriber;
        TextOutputPort& output;
        HistoryPort& history;
        ApiKeyPort& keys;
        CleanupPort* cleanup = nullptr; // none: transcripts are delivered as they come
        EditPort* edit = nullptr;       // none: the edit hotkey does nothing
        FocusPort* focus = nullptr;     // none: every dictation is tidied in the default style
    };

    DictationController(AppStateManager& state, Ports ports, QObject* parent = nullptr);

    // The preference with the longest recording in minutes, and its default.
    static constexpr int kDefaultMaxMinutes = 10;
    static constexpr int kMaxMaxMinutes = 60;

    // A start in an error state whose dictation kept its audio sets that dictation aside in
    // the unsent list and starts at once; other errors still refuse it.
    void startRecording();
    void stopRecording();
    void cancelRecording();
    void retryTranscription();
    void discardRecording();

    // The hotkey. In toggle mode a press starts, or stops the recording in progress (the
    // releases are not reported then); in hold mode the press starts and the release stops.
    void hotkeyPressed(bool toggleMode);
    void hotkeyReleased();
    // The edit hotkey, held or toggled like the dictation's: the recording is an instruction,
    // carried out on the text selected in the focused application (read when the recording
    // stops), whose result replaces it; with nothing selected the result goes in at the cursor.
    void editHotkeyPressed(bool toggleMode);
    void editHotkeyReleased();

    // The capture stream stopped delivering audio: the recording ends in its error and keeps
    // what was captured, for Retry.
    void captureStalled();
    // The chosen microphone was missing, so the default one records. Told once per device.
    void inputDeviceMissing(const QString& chosenId);

    // Dictations are also transcribed live while they are recorded, where `live` agrees; null
    // (the default) sends every recording's file.
    void setLiveTranscriber(LiveTranscriberPort* live) { m_live = live; }

    // Long recordings are cut at pauses and their segments sent while the user goes on speaking
    // (the default); off, every recording is sent whole after the release. Read at each start.
    void setSegmentedUploads(bool on) { m_segmentedUploads = on; }

    UnsentDictations& unsent() { return m_unsent; }
    // Transcribes a listed dictation once no other transcription runs; the text goes to the
    // clipboard and the history. On failure it stays listed with the reason.
    void sendUnsent(const QString& wavPath);
    // Deletes a listed dictation's audio and takes it off the list (not while it is being sent).
    void discardUnsent(const QString& wavPath);

    // The user's replacements and snippets (stored form), applied from the next text on.
    void setTextRules(const QString& replacements, const QString& snippets)
    {
        m_textRules.setTexts(replacements, snippets);
    }
    // The longest recording (kDefaultMaxMinutes until set), from the next start on.
    void setMaximumLength(std::chrono::milliseconds limit) { m_maxLengthLimit = limit; }

    void transcribe(const QString& audioPath);
    void insertText(const QString& text);
    void showNotification(const QString& message);

    // The M4A file that a successful compression leaves for a WAV file.
    static QString compressedTwin(const QString& wavPath);

    // The text to deliver for a transcript: the user's replacements and snippets applied last,
    // so that nothing after them can undo them. Main thread.
    QString finalText(const QString& transcript);

signals:
    // A transcription task has ended and its outcome is applied (success or failure).
    void transcriptionSettled();
    // Something the user should know that no state shows: also on the pill, as its notice.
    void notice(const QString& text);
    // A message for a desktop notification (showNotification): the application shows it.
    void notification(const QString& message);
    // A dictation needs the API key: the application brings the key window forward.
    void addAPIKeyPromptRequested();

private:
    // Where the recorder is between a request and its answer. The state moves to recording when
    // the recorder has started, and to transcribing as soon as the stop is asked for.
    enum class RecorderPhase { idle, starting, recording, stopping };

    void recorderStarted(const QString& wavPath);
    void recorderStartFailed(const QString& description);
    void recorderStopped(const QString& wavPath, bool heardSpeech);
    void recorderStopFailed(const QString& description);
    void runTranscription(const QString& wavPath, bool live);
    void startNextTranscription();
    // The style of the dictation about to start, from the application that has the focus now.
    void chooseStyle();
    void finishSuccess(const QString& wavPath, const Transcript& transcript, std::optional<double> recorded,
                       CleanupPort::Clock::time_point arrived);
    // tidied: the text before the user's own words; style: the stored name of the style it was
    // written in, empty when it is the transcript as it came.
    void deliverTranscript(const Transcript& transcript, std::optional<double> recorded, const QString& tidied,
                           const QString& style = {});
    void liveFinished(const QString& wavPath, const std::optional<Transcript>& transcript);
    void endLive();
    void finishFailure(const TranscriptionFailure& failure, const QString& wavPath);
    void instructionArrived(const Transcript& transcript, std::optional<double> recorded);
    void selectionRead(const QString& text, bool found);
    void sendEdit();
    void finishEdit(const EditPort::Result& result);
    void endEdit();
    void finishUnsent(const QString& wavPath, const TranscriberPort::Result& result, std::optional<double> recorded);
    bool setAsideFailedDictation();
    void reachedMaximumLength();
    void raiseNotice(const QString& text);
    void promptForKey();
    // The outcome of a text given to the output: a notification where the user must know.
    void textDelivered(const OutputResult& result);

    AppStateManager& m_state;
    Ports m_ports;
    UnsentDictations m_unsent;
    QString m_recordingPath; // the WAV file of the recording in progress
    RecorderPhase m_recorderPhase = RecorderPhase::idle;
    bool m_stopWhenStarted = false;   // released (or stopped) before the recorder had started
    bool m_cancelWhenStarted = false; // cancelled before the recorder had started
    QTimer* m_maxLength;
    std::chrono::milliseconds m_maxLengthLimit{std::chrono::minutes(kDefaultMaxMinutes)};
    QSet<QString> m_toldMissing;
    LiveTranscriberPort* m_live = nullptr;
    SegmentUploads* m_segments;
    bool m_segmentedUploads = true;
    bool m_liveActive = false; // the recording in progress is transcribed live
    UserTextRules m_textRules;
    bool m_transcribing = false;       // a transcription task runs
    std::optional<QString> m_liveNext; // a dictation's audio waiting for that task
    QStringList m_sendQueue;           // unsent dictations waiting, in the order asked

    // The edit under way, from the stop of its recording to its result.
    struct PendingEdit {
        std::optional<Transcript> instruction;
        std::optional<double> recorded;
        bool selectionKnown = false;
        std::optional<QString> selection;
        bool sent = false;
    };
    bool m_editRequested = false; // the recording being started is an instruction
    std::optional<PendingEdit> m_edit;
    // The style chosen at the key press, for the recording it started (the path is set once the
    // recorder has named its file); kept for a retry of the same recording.
    std::optional<cleanup::StyleChoice> m_pressStyle;
    QString m_styledPath;
    cleanup::StyleChoice m_style;
};

} // namespace dictra
