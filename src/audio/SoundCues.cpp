// SPDX-License-Identifier: MIT
#include "SoundCues.h"

#include "core/AppState.h"
#include "core/LogCategories.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QtEndian>
#include <cmath>
#include <numbers>

namespace dictra {

namespace {

// Two notes of half the cue each, with a soft attack and release so that nothing clicks.
QByteArray tones(double first, double second)
{
    const int frames = SoundCues::kSampleRate * SoundCues::kCueMs / 1000;
    // The 6 ms ramp is 288 frames of the cue's 3360 (48000 * 70 / 1000).
    const int fade = SoundCues::kSampleRate * 6 / 1000;
    QByteArray pcm(frames * 2, Qt::Uninitialized);
    double phase = 0;
    for (int i = 0; i < frames; ++i) {
        const double hz = i < frames / 2 ? first : second;
        // Phase is accumulated instead of computed from i, so the wave stays continuous when the
        // frequency switches at frame 1680; a jump there would click.
        phase += 2 * std::numbers::pi * hz / SoundCues::kSampleRate;
        // The smallest of the three wins: frame 0 gives 0, frame 144 gives 0.5, frames from 288 on
        // give 1, and the last frame returns to 0.
        const double envelope = std::min({1.0, double(i) / fade, double(frames - 1 - i) / fade});
        const auto sample = qint16(std::lround(0.25 * 32767 * envelope * std::sin(phase)));
        qToLittleEndian(sample, pcm.data() + 2 * i);
    }
    return pcm;
}

} // namespace

SoundCues::SoundCues(AppStateManager& state, QObject* parent)
    : QObject(parent), m_state(state), m_startPcm(synthesise(Cue::start)), m_stopPcm(synthesise(Cue::stop))
{
    connect(&m_state, &AppStateManager::stateChanged, this, &SoundCues::onStateChanged);
}

SoundCues::~SoundCues()
{
    if (m_sink)
        m_sink->stop();
}

QByteArray SoundCues::synthesise(Cue cue)
{
    return cue == Cue::start ? tones(660, 990) : tones(990, 660);
}

void SoundCues::onStateChanged()
{
    const bool recording = m_state.state().kind() == AppState::Kind::recording;
    const bool changed = recording != m_wasRecording;
    // Updated even while cues are disabled, so enabling them in mid-recording plays no late start
    // cue, and a stateChanged that leaves recording as it was plays nothing.
    m_wasRecording = recording;
    if (changed && m_enabled)
        play(recording ? Cue::start : Cue::stop);
}

void SoundCues::play(Cue cue)
{
    // Looked up on each play, so a changed default device is used from the next cue on.
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull()) {
        qCInfo(lcCues) << "No audio output for the sound cue";
        return;
    }
    QAudioFormat format;
    format.setSampleRate(kSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (m_sink)
        m_sink->stop();
    const QByteArray& pcm = cue == Cue::start ? m_startPcm : m_stopPcm;
    // Held in a member because playback goes on after this method returns; destroying the sink
    // would cut the cue short.
    m_sink = std::make_unique<QAudioSink>(output, format);
    // The whole cue fits the stream's buffer: written at once, it plays without waiting on us.
    m_sink->setBufferSize(int(pcm.size()));
    QIODevice* stream = m_sink->start();
    if (!stream || m_sink->error() != QAudio::NoError) {
        qCInfo(lcCues) << "The sound cue could not play:" << m_sink->error();
        return;
    }
    stream->write(pcm);
    // Reached only once the stream has opened: the early returns above neither count nor emit.
    ++m_played;
    emit cuePlayed(cue);
}

} // namespace dictra
