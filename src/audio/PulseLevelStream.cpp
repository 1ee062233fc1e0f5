// SPDX-License-Identifier: MIT
#include "PulseLevelStream.h"

#include "core/LogCategories.h"

#include <QLoggingCategory>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <pulse/pulseaudio.h>

namespace dictra {

void PulseLevelStream::LoopDeleter::operator()(pa_threaded_mainloop* loop) const
{
    pa_threaded_mainloop_free(loop);
}

void PulseLevelStream::ContextDeleter::operator()(pa_context* context) const
{
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
}

void PulseLevelStream::StreamDeleter::operator()(pa_stream* stream) const
{
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    if (pa_stream_get_state(stream) == PA_STREAM_READY || pa_stream_get_state(stream) == PA_STREAM_CREATING)
        pa_stream_disconnect(stream);
    pa_stream_unref(stream);
}

PulseLevelStream::PulseLevelStream(const QByteArray& sourceName, int windowMs)
    : m_sourceName(sourceName), m_windowMs(std::clamp(windowMs, 10, 1000))
{}

PulseLevelStream::~PulseLevelStream()
{
    // Joins libpulse's thread: after this no callback runs and nothing more is emitted, so the
    // stream, its context and the loop go in that order without the loop's lock.
    if (m_loop)
        pa_threaded_mainloop_stop(m_loop.get());
    m_stream.reset();
    m_context.reset();
}

Expected<std::unique_ptr<PulseLevelStream>, QString> PulseLevelStream::open(const QByteArray& sourceName, int windowMs)
{
    std::unique_ptr<PulseLevelStream> self(new PulseLevelStream(sourceName, windowMs));
    self->m_loop.reset(pa_threaded_mainloop_new());
    if (!self->m_loop)
        return unexpected(QStringLiteral("libpulse could not make its main loop"));
    self->m_context.reset(pa_context_new(pa_threaded_mainloop_get_api(self->m_loop.get()), "DictraDesk input level"));
    if (!self->m_context)
        return unexpected(QStringLiteral("libpulse could not make a context"));
    pa_context_set_state_callback(self->m_context.get(), &PulseLevelStream::onContextState, self.get());
    // The loop's thread is not running yet, so nothing here needs its lock. A missing server is
    // reported by the state callback, not here; never start a server of our own.
    if (pa_context_connect(self->m_context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return unexpected(QString::fromUtf8(pa_strerror(pa_context_errno(self->m_context.get()))));
    if (pa_threaded_mainloop_start(self->m_loop.get()) < 0)
        return unexpected(QStringLiteral("libpulse could not start its thread"));
    return self;
}

void PulseLevelStream::onContextState(pa_context* context, void* self)
{
    auto* me = static_cast<PulseLevelStream*>(self);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        me->openStream();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        me->fail("the audio server connection ended", pa_context_errno(context));
        break;
    default:
        break;
    }
}

void PulseLevelStream::openStream()
{
    // One sample per window, each the peak of the source over that window.
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, uint32_t(1000 / m_windowMs), 1};
    m_stream.reset(pa_stream_new(m_context.get(), "Input level", &spec, nullptr));
    if (!m_stream) {
        fail("no stream", pa_context_errno(m_context.get()));
        return;
    }
    pa_stream_set_state_callback(m_stream.get(), &PulseLevelStream::onStreamState, this);
    pa_stream_set_read_callback(m_stream.get(), &PulseLevelStream::onRead, this);
    // A fragment of one sample: each reading is sent as soon as its window is over.
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(-1);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = sizeof(float);
    const char* device = m_sourceName.isEmpty() ? nullptr : m_sourceName.constData();
    const auto flags = pa_stream_flags_t(PA_STREAM_PEAK_DETECT | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_record(m_stream.get(), device, &attr, flags) < 0)
        fail("the source could not be opened", pa_context_errno(m_context.get()));
}

void PulseLevelStream::onStreamState(pa_stream* stream, void* self)
{
    auto* me = static_cast<PulseLevelStream*>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
        me->fail("the source's stream ended", pa_context_errno(pa_stream_get_context(stream)));
}

void PulseLevelStream::onRead(pa_stream* stream, size_t, void* self)
{
    auto* me = static_cast<PulseLevelStream*>(self);
    for (;;) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            return;
        const bool newer = pa_stream_readable_size(stream) > bytes;
        if (me->m_holding) {
            // The block measured last time: it goes once the next one is in the queue.
            if (!newer)
                return;
            pa_stream_drop(stream);
            me->m_holding = false;
            continue;
        }
        // A hole (data missing from the server's buffer) has no readings.
        const auto* block = static_cast<const char*>(data);
        for (size_t at = 0; block && at + sizeof(float) <= bytes; at += sizeof(float)) {
            float peak;
            std::memcpy(&peak, block + at, sizeof peak);
            peak = std::isfinite(peak) ? std::clamp(std::abs(peak), 0.0f, 1.0f) : 0.0f;
            emit me->levelChanged(AudioLevel{peak, peak});
        }
        // The newest block stays in the queue until the next arrives: a block lives in the
        // server's shared memory, which libpulse maps for the first block that uses it and unmaps
        // after the last, and mapping it anew for each reading cost more than everything else.
        if (block != nullptr && !newer) {
            me->m_holding = true;
            return;
        }
        pa_stream_drop(stream);
    }
}

void PulseLevelStream::fail(const char* what, int error)
{
    if (m_failed)
        return;
    m_failed = true;
    const QString reason = QStringLiteral("%1 (%2)").arg(QLatin1String(what), QString::fromUtf8(pa_strerror(error)));
    qCInfo(lcPulseLevel) << "Input level stream for" << (m_sourceName.isEmpty() ? "the default source" : m_sourceName)
                         << "failed:" << reason;
    emit failed(reason);
}

} // namespace dictra
