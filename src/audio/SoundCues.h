// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QObject>
#include <memory>

class QAudioSink;

namespace dictra {

class AppStateManager;

// The optional start and stop sounds of a dictation (off unless enabled). Both are short tones synthesised here into
// memory and played through a low-latency audio stream. The start cue sounds once capture runs, and the capture mutes
// its first kStartCueGuardMs, so the cue never lands in the dictation; the stop cue sounds once the capture has
// stopped. Main thread.
class SoundCues final : public QObject {
    Q_OBJECT

public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kCueMs = 70;
    // The cue plus the output's latency and the room's echo.
    static constexpr int kStartCueGuardMs = 250;

    enum class Cue { start, stop };

    explicit SoundCues(AppStateManager& state, QObject* parent = nullptr);
    ~SoundCues() override;

    // Off until set.
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool enabled() const { return m_enabled; }

    // 16-bit mono PCM at kSampleRate: a rising pair of notes to start, a falling pair to stop.
    static QByteArray synthesise(Cue cue);

    // Plays the cue now, whatever the preference says.
    void play(Cue cue);
    // Cues played since the object was made (for tests).
    int playedCount() const { return m_played; }

signals:
    void cuePlayed(dictra::SoundCues::Cue cue);

private:
    void onStateChanged();

    AppStateManager& m_state;
    bool m_wasRecording = false;
    bool m_enabled = false;
    int m_played = 0;
    std::unique_ptr<QAudioSink> m_sink;
    QByteArray m_startPcm;
    QByteArray m_stopPcm;
};

} // namespace dictra
