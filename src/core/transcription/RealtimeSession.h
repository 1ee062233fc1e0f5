// SPDX-License-Identifier: MIT
#pragma once

#include "core/Expected.h"
#include "core/transcription/TranscriptionError.h"
#include "core/transcription/TranscriptionModels.h"
#include "core/transcription/TranscriptionOptions.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

class QTimer;
class QWebSocket;

namespace dictra {

// One live dictation over the Realtime transcription WebSocket: opens the session when the
// recording starts, streams the audio while the user speaks (24 kHz mono 16-bit), reports the
// words as they come, and at the end commits the audio and hands back the finished transcript.
//
// Main thread. The API key goes in the handshake's Authorization header, never in the URL.
// Audio given before the session is open waits in memory and goes out, in order, once it is.
// Every way the session can fail ends in failed(), once, and nothing after it: the caller then
// transcribes the recording's file instead. The reason never carries the key, even where the
// server repeats it. completed() comes at most once, only after commit().
class RealtimeSession final : public QObject {
    Q_OBJECT
public:
    // Reads the key off the main thread; the future's result comes back to it.
    using KeyProvider = std::function<QFuture<std::optional<QString>>()>;

    static constexpr int kSampleRate = 24000;
    static constexpr const char* kPath = "/v1/realtime";
    static constexpr const char* kModel = transcriptionmodels::kOpenAiLiveModel;
    // The service refuses a commit with less audio than this in its buffer (100 ms).
    static constexpr qsizetype kMinCommitBytes = kSampleRate / 10 * 2;
    // About 100 ms of audio a message.
    static constexpr qsizetype kMessageBytes = kSampleRate / 10 * 2;
    // Audio waiting for a session that does not open is given up beyond this (30 s).
    static constexpr qsizetype kMaxQueuedBytes = kSampleRate * 2 * 30;
    // The wait for the transcript after the commit: this, plus a second per minute of audio
    // (at most kMaxExtraTimeout more).
    static constexpr std::chrono::milliseconds kCompletedTimeout{4000};
    static constexpr std::chrono::milliseconds kMaxExtraTimeout{11000};

    explicit RealtimeSession(KeyProvider keys, QObject* parent = nullptr);
    ~RealtimeSession() override;

    // The WebSocket address for an API base address: wss for https, plain ws only to a loopback
    // host; the same refusals as the file endpoint otherwise.
    static Expected<QUrl, QString> endpointFor(const QString& baseAddress);
    // The session.update event: a transcription session, 24 kHz PCM, the model with the
    // options' language and hints, no turn detection.
    static QByteArray sessionUpdate(const TranscriptionOptions& options);
    // The options of a live dictation: the stored language and vocabulary, with the hints the
    // live model takes on the given service.
    static TranscriptionOptions optionsFor(const QString& language, const QString& vocabulary, ServiceKind kind);

    // Starts a session (any earlier one is dropped without a word). A refused address fails at once.
    void start(const QString& baseAddress, const TranscriptionOptions& options);
    // 24 kHz mono 16-bit little-endian samples.
    void appendAudio(const QByteArray& pcm);
    // The audio is complete: commits it once the session is open and waits for the transcript,
    // within the completion deadline (counted from here).
    void commit();
    // Ends the session; reports nothing.
    void cancel();

    bool isActive() const { return m_phase != Phase::idle; }
    qint64 audioBytesGiven() const { return m_bytesGiven; }

    void setCompletedTimeout(std::chrono::milliseconds timeout) { m_completedTimeout = timeout; }
    // The wait after the commit for so many bytes of audio.
    std::chrono::milliseconds completedTimeoutFor(qint64 audioBytes) const;

signals:
    // The words so far, while the user speaks.
    void textChanged(const QString& text);
    void completed(const dictra::Transcript& transcript);
    void failed(const QString& reason);

private:
    enum class Phase { idle, waitingForKey, connecting, open, committed };

    void open(const std::optional<QString>& key);
    void connected();
    void messageReceived(const QString& message);
    void sendQueued();
    void sendCommit();
    void fail(const QString& reason);
    void finish();

    KeyProvider m_keys;
    QWebSocket* m_socket = nullptr;
    QTimer* m_deadline;
    Phase m_phase = Phase::idle;
    QUrl m_url;
    TranscriptionOptions m_options;
    QByteArray m_queued; // audio not sent yet
    qint64 m_bytesGiven = 0;
    bool m_commitWanted = false;
    QString m_text; // the deltas so far
    QString m_key;  // while a session is open: kept out of every reason told
    quint64 m_generation = 0;
    std::chrono::milliseconds m_completedTimeout = kCompletedTimeout;
};

} // namespace dictra
