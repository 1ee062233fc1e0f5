// SPDX-License-Identifier: MIT
#include "CaptureMonitor.h"

#include "CaptureEngine.h"
#include "InputDevices.h"
#include "SoundCues.h"
#include "core/LogCategories.h"

#include <QLoggingCategory>

namespace dictra {

QAudioDevice CaptureMonitor::deviceForRecording()
{
    const QByteArray chosen = InputDevices::storedChoice();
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
    engine.setLeadingMuteMs(SoundCues::enabledInPreferences() ? SoundCues::kStartCueGuardMs : 0);
    connect(&engine, &CaptureEngine::levelMeasured, this, &CaptureMonitor::levelChanged);
    connect(&engine, &CaptureEngine::stalled, this, &CaptureMonitor::streamStalled);
}

} // namespace dictra
