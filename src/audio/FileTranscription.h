// SPDX-License-Identifier: MIT
#pragma once

#include "core/transcription/TranscriptionManager.h"

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <thread>

namespace dictra {

class CodecModule;

// Transcribes an audio or video file of any length: decodes it (the codec module), cuts it at
// pauses into segments shorter than the service's limits (kMaxSegmentSeconds, and well under
// 25 MB once encoded), encodes each into a scratch folder and sends them in order, one at a
// time. The text of every segment, joined in order, comes in finished(); nothing partial is
// delivered. The scratch folder is gone when finished(), failed() or cancelled() arrives.
// Decoding and encoding run on a thread of their own; the signals come on the owner's thread.
class FileTranscription final : public QObject {
    Q_OBJECT

public:
    static constexpr int kSampleRate = 16000;
    // Cuts fall in the last kSearchSeconds before this length (the service takes 10 minutes).
    static constexpr int kMaxSegmentSeconds = 570;
    static constexpr int kSearchSeconds = 60;
    static constexpr qint64 kMaxSegmentBytes = 25LL * 1000 * 1000;

    FileTranscription(CodecModule& codec, TranscriptionManager& manager, QObject* parent = nullptr);
    // Cancels a transcription still running and waits for its decoding thread.
    ~FileTranscription() override;

    // Starts on `path`; false while one runs.
    bool start(const QString& path, TranscriptionOptions options = TranscriptionOptions::standard());
    // Stops decoding and sending; cancelled() follows once nothing is under way and the scratch
    // files are deleted. An answer still awaited is dropped when it comes.
    void cancel();
    bool isRunning() const { return m_running; }
    // Where the segments are written while it runs (for tests).
    QString scratchPath() const { return m_scratch ? m_scratch->path() : QString(); }

signals:
    // Seconds of audio transcribed so far, of the seconds decoded so far; decodingDone once the
    // whole file has been read (the total is then known).
    void progress(double transcribedSeconds, double decodedSeconds, bool decodingDone);
    void finished(const QString& text, double seconds, const QString& model);
    void failed(const QString& message);
    void cancelled();

private:
    struct Segment {
        QString path;
        double seconds = 0;
    };
    void decode(QString path);
    void segmentReady(const Segment& segment);
    void decodingEnded(const QString& error, bool wasCancelled);
    void sendNext();
    void answered(const TranscriptionManager::Result& result);
    void end();
    void reportProgress();

    CodecModule& m_codec;
    TranscriptionManager& m_manager;
    TranscriptionOptions m_options;
    std::unique_ptr<QTemporaryDir> m_scratch;
    std::thread m_thread;
    std::atomic<bool> m_cancel{false};
    bool m_running = false;
    bool m_decoding = false;
    bool m_sending = false;
    QString m_error; // the first failure; the run ends once nothing is under way
    QList<Segment> m_waiting;
    QStringList m_texts;
    QString m_model;
    double m_decodedSeconds = 0;
    double m_transcribedSeconds = 0;
    std::shared_ptr<std::atomic<bool>> m_alive; // answers that arrive after destruction are dropped
};

} // namespace dictra
