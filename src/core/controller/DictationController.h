#pragma once

#include "core/AppState.h"
#include "core/controller/DictationPorts.h"

#include <QObject>
#include <functional>

namespace dictra {

// Runs one dictation from the request to start recording to the text delivered into the
// focused application. Keeps no state of its own: the dictation in progress is described by
// the state manager's state and currentRecordingURL. Main thread, except the transcription
// task (compression, upload, deletion of the sent file), which runs on the thread pool and
// comes back to the main thread for every change of state, the history entry and the output.
class DictationController final : public QObject {
    Q_OBJECT

public:
    struct Ports {
        RecorderPort& recorder;
        TranscriberPort& transcriber;
        TextOutputPort& output;
        HistoryPort& history;
        ApiKeyPort& keys;
    };

    DictationController(AppStateManager& state, Ports ports, QObject* parent = nullptr);

    // Brings the API-key window forward; set by the application.
    std::function<void()> showAddAPIKeyPrompt;

    void startRecording();
    void stopRecording();
    void cancelRecording();
    void retryTranscription();
    void discardRecording();

    void transcribe(const QString& audioURL);
    void insertText(const QString& text);
    void showNotification(const QString& message);

    // The M4A file that a successful compression leaves for a WAV file.
    static QString compressedTwin(const QString& wavPath);

signals:
    // A transcription task has ended and its outcome is applied (success or failure).
    void transcriptionSettled();
    // A message for a desktop notification (showNotification): the application shows it.
    void notification(const QString& message);

private:
    void runTranscription(const QString& wavPath);
    void finishSuccess(const QString& text);
    void finishFailure(const TranscriptionFailure& failure);
    void promptForKey();

    AppStateManager& m_state;
    Ports m_ports;
};

} // namespace dictra
