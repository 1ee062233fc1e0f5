// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

// A stand-in for the Realtime transcription WebSocket on 127.0.0.1, on a thread of its own.
// Strict as the service is: the handshake must be GET /v1/realtime?intent=transcription with
// "Authorization: Bearer <key>" and nothing of the key in the URL; the first event must be a
// session.update for a transcription session with audio/pcm at 24000 Hz, gpt-live-transcribe
// and turn_detection null; audio before it, at another rate, or a commit with less than 100 ms
// of audio is refused with an error event (and noted in refusals()).
// Connections arrive at a front that hands WebSocket handshakes to the server. While audio arrives it
// sends the scripted text's words as deltas, one per 300 ms of audio; after a commit,
// input_audio_buffer.committed at once and the completed event `completedDelayMs` later.
namespace dictra::e2e {

class FakeRealtimeService final {
public:
    enum class Fault {
        none,
        closeMidStream, // the connection is closed after 500 ms of audio
        errorEvent,     // an error event after 500 ms of audio
        neverCompletes, // the commit is answered with committed, never completed
        slowHandshake,  // the handshake is answered only after 10 s
    };

    explicit FakeRealtimeService(QByteArray expectedKey);
    ~FakeRealtimeService();
    FakeRealtimeService(const FakeRealtimeService&) = delete;
    FakeRealtimeService& operator=(const FakeRealtimeService&) = delete;

    // Every other request on the same port (the file transcriptions) goes to 127.0.0.1:port, so
    // that one base address serves both, as the service's does.
    void setHttpUpstream(quint16 port);

    quint16 port() const;
    QByteArray baseUrl() const; // "http://127.0.0.1:<port>"

    void setTranscript(const QString& text);
    void setFault(Fault fault);
    void setCompletedDelayMs(int ms);
    // Forgets what earlier sessions sent.
    void clear();

    // What the sessions sent and met, for the tests.
    int sessions() const;             // connections that passed the handshake checks
    QByteArray audio() const;         // the 24 kHz samples appended, of every session
    QByteArray sessionUpdate() const; // the last session.update, as sent
    QStringList refusals() const;     // why something was refused, in order
    int commits() const;
    int deltasSent() const;
    int completedSent() const;
    // The audio as a WAV file, for decodeAudio().
    QByteArray audioAsWav() const;
    // CPU seconds the service's thread has used (to leave its own cost out of a process's).
    double threadCpuSeconds() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace dictra::e2e
