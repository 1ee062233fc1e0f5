// SPDX-License-Identifier: MIT
#pragma once

#include "LevelMeter.h"
#include "core/Expected.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

namespace dictra {

// An input level straight from the audio server (PulseAudio, or PipeWire's PulseAudio service),
// for a meter that runs while the user looks at it. The server measures the source's peaks
// itself and hands over one number per window, so the stream wakes this process about 20 times
// a second; audio at full rate would wake it for every few milliseconds the source posts and map
// the server's memory for each block, several per cent of a core for a meter. The last block is
// kept until the next arrives, so that the server's memory stays mapped between readings. The server measures
// peaks only: a reading's rms is its peak. Readings come on libpulse's thread.
class PulseLevelStream final : public QObject {
    Q_OBJECT

public:
    ~PulseLevelStream() override;

    // Connects to the server and measures the named source (empty: the server's default) in
    // windows of windowMs. Fails only when libpulse cannot even start; a server that is not
    // there or a source that cannot be opened is reported through failed().
    static Expected<std::unique_ptr<PulseLevelStream>, QString> open(const QByteArray& sourceName, int windowMs);

signals:
    // Both come from libpulse's thread; a connection to an object on another thread is queued.
    void levelChanged(dictra::AudioLevel level);
    void failed(const QString& reason);

private:
    struct LoopDeleter {
        void operator()(pa_threaded_mainloop* loop) const;
    };
    struct ContextDeleter {
        void operator()(pa_context* context) const;
    };
    struct StreamDeleter {
        void operator()(pa_stream* stream) const;
    };

    PulseLevelStream(const QByteArray& sourceName, int windowMs);

    // libpulse's thread.
    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onRead(pa_stream* stream, size_t bytes, void* self);
    void openStream();
    void fail(const char* what, int error);

    QByteArray m_sourceName;
    int m_windowMs;
    bool m_failed = false;
    bool m_holding = false; // the queue's first block has been measured already
    // Declared so that the stream goes before its context and both before their loop.
    std::unique_ptr<pa_threaded_mainloop, LoopDeleter> m_loop;
    std::unique_ptr<pa_context, ContextDeleter> m_context;
    std::unique_ptr<pa_stream, StreamDeleter> m_stream;
};

} // namespace dictra
