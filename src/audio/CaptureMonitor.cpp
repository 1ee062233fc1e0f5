// SPDX-License-Identifier: MIT
#include "CaptureMonitor.h"

#include "CaptureEngine.h"
#include "InputDevices.h"
#include "SoundCues.h"
#include "core/LogCategories.h"

#include <QLoggingCategory>

namespace dictra {

// Keeps the choices for coming recordings behind one mutex and applies them at set-up: the
// microphone is resolved first, then the engine gets its leading mute and has its reports
// forwarded.
void CaptureMonitor::setChosenDevice(const QByteArray& id)
{
    std::lock_guard lock(m_mutex);
    m_chosenDevice = id;
}

void CaptureMonitor::setSoundCuesEnabled(bool enabled)
{
    std::lock_guard lock(m_mutex);
    m_soundCues = enabled;
}

QAudioDevice CaptureMonitor::deviceForRecording()
{
    // The lock covers only the copy. Held longer, it would deadlock if a slot of
    // inputDeviceMissing() called setChosenDevice() on this thread.
    const QByteArray chosen = [this] {
        std::lock_guard lock(m_mutex);
        return m_chosenDevice;
    }();
    const InputDevices::Choice choice = InputDevices::resolve(chosen);
    if (choice.missing) {
        qCInfo(lcMonitor) << "The chosen microphone" << chosen << "is not there; recording from"
                          << choice.device.description();
        emit inputDeviceMissing(QString::fromUtf8(chosen));
    }
    return choice.device;
}

void CaptureMonitor::attach(CaptureEngine& engine)
{
    const bool cues = [this] {
        std::lock_guard lock(m_mutex);
        return m_soundCues;
    }();
    // The engine turns this into a byte count in start(), so attach() has to come before that.
    engine.setLeadingMuteMs(cues ? SoundCues::kStartCueGuardMs : 0);
    connect(&engine, &CaptureEngine::levelMeasured, this, &CaptureMonitor::levelChanged);
    connect(&engine, &CaptureEngine::stalled, this, &CaptureMonitor::streamStalled);
}

} // namespace dictra
