// SPDX-License-Identifier: MIT
#pragma once

#include "audio/LiveAudioFeed.h"
#include "core/controller/DictationPorts.h"
#include "core/settings/Settings.h"
#include "core/transcription/RealtimeSession.h"

#include <QObject>
#include <QTimer>
#include <optional>

namespace dictra {

// The controller's live transcriber: the recorder's samples (through the feed) go to a
// Realtime session while the user speaks. When the preference is off nothing is opened.
class LiveAdapter final : public QObject, public LiveTranscriberPort {
    Q_OBJECT
public:
    // How long the last samples may take to reach the main thread after the recording stopped.
    static constexpr int kAudioEndMs = 2000;

    // settings: whether a dictation is live, and the service, language and vocabulary it uses.
    LiveAdapter(RealtimeSession& session, LiveAudioFeed& feed, const Settings& settings, QObject* parent = nullptr);

    bool begin() override;
    void finish(Done done) override;
    void cancel() override;

private:
    void report(const std::optional<Transcript>& transcript);
    void audioEnded(bool complete);

    RealtimeSession& m_session;
    LiveAudioFeed& m_feed;
    const Settings& m_settings;
    QTimer m_audioEnd;
    Done m_done;
    bool m_active = false;
    bool m_failed = false;
    bool m_audioComplete = false;
};

} // namespace dictra
