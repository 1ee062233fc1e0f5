// SPDX-License-Identifier: MIT
#include "LiveAdapter.h"

#include "core/DebugLog.h"
#include "core/LogCategories.h"
#include "core/text/TextRules.h"
#include "core/transcription/ServiceKind.h"
#include "core/transcription/TranscriptionOptions.h"

#include <QLoggingCategory>
#include <utility>

namespace dictra {

// Carries one recording through a live transcription: the feed's audio goes straight to the
// session, and the outcome goes to the callback given to finish(). Each recording runs from
// begin() to finish() or cancel(). The session is committed once finish() has been called and the
// feed has delivered its last samples, in whichever order, with m_audioEnd limiting the wait. A
// failure before finish() is remembered in m_failed until there is a callback to tell, which then
// gets an empty result.
LiveAdapter::LiveAdapter(RealtimeSession& session, LiveAudioFeed& feed, const Settings& settings, QObject* parent)
    : QObject(parent), m_session(session), m_feed(feed), m_settings(settings)
{
    m_audioEnd.setSingleShot(true);
    connect(&m_audioEnd, &QTimer::timeout, this, [this] {
        qCWarning(lcLive) << "The recording's last samples did not arrive";
        m_session.cancel();
        m_feed.stop();
        report(std::nullopt);
    });
    connect(&m_feed, &LiveAudioFeed::audio, &m_session, &RealtimeSession::appendAudio);
    connect(&m_feed, &LiveAudioFeed::finished, this, &LiveAdapter::audioEnded);
    connect(&m_session, &RealtimeSession::completed, this, [this](const Transcript& t) { report(t); });
    connect(&m_session, &RealtimeSession::failed, this, [this](const QString& reason) {
        qCInfo(lcLive).noquote() << QStringLiteral("[Live] The live transcription failed: ") + reason;
        m_failed = true;
        m_feed.stop();
        if (m_done)
            report(std::nullopt);
    });
}

bool LiveAdapter::begin()
{
    // Drops what an earlier recording left, even if live transcription is now off; a callback
    // still waiting is not called.
    cancel();
    if (!m_settings.flag(Setting::liveTranscription))
        return false;
    m_active = true;
    m_failed = false;
    m_audioComplete = false;
    m_feed.begin();
    m_session.start(m_settings.serviceAddress(),
                    RealtimeSession::optionsFor(m_settings.text(Setting::transcriptionLanguage),
                                                m_settings.text(Setting::transcriptionPrompt),
                                                m_settings.serviceKind()));
    return true;
}

void LiveAdapter::finish(Done done)
{
    if (!m_active) {
        QMetaObject::invokeMethod(
            this, [done] { done(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    m_done = std::move(done);
    if (m_failed) {
        // Told after finish() has returned, like any other outcome.
        QMetaObject::invokeMethod(
            this, [this] { report(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    // The last samples are on their way from the capture thread; the commit follows them.
    if (m_audioComplete)
        m_session.commit();
    else
        m_audioEnd.start(kAudioEndMs);
}

void LiveAdapter::audioEnded(bool complete)
{
    // After a cancel or a failure, a late end of the audio must not commit the session.
    if (!m_active || m_failed)
        return;
    if (!complete) {
        m_session.cancel();
        m_failed = true;
        if (m_done)
            report(std::nullopt);
        return;
    }
    m_audioComplete = true;
    if (m_done) {
        m_audioEnd.stop();
        m_session.commit();
    }
}

void LiveAdapter::report(const std::optional<Transcript>& transcript)
{
    // Lets the first outcome win: a timeout, or a report queued before cancel(), finds no callback
    // and does nothing.
    if (!m_done)
        return;
    m_audioEnd.stop();
    m_active = false;
    // Empties m_done before the call, so the callback may itself begin the next recording without
    // its state being overwritten afterwards.
    std::exchange(m_done, {})(transcript);
}

void LiveAdapter::cancel()
{
    m_active = false;
    m_done = {};
    m_audioEnd.stop();
    m_feed.stop();
    m_session.cancel();
}

} // namespace dictra
