// SPDX-License-Identifier: MIT
#pragma once

#include "LevelMeter.h"

#include <QAudioDevice>
#include <QObject>
#include <mutex>

namespace dictra {

class CaptureEngine;

// What the capture of a recording reports to the recorder's owner, on the owner's thread: the
// input level as it is recorded, a stream that stopped delivering audio, and a chosen
// microphone that was missing so that the default one records instead.
class CaptureMonitor final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The user's choices for the next recordings: the microphone's id (empty for the default)
    // and whether sound cues play. Callable from any thread.
    void setChosenDevice(const QByteArray& id);
    void setSoundCuesEnabled(bool enabled);

    // The chosen microphone, or the default one when none is chosen or the device is not there
    // (announced through inputDeviceMissing()).
    QAudioDevice deviceForRecording();
    // Forwards the engine's reports. With sound cues on, the engine mutes the first moments of
    // the recording, where the start cue sounds.
    void attach(CaptureEngine& engine);

signals:
    void levelChanged(dictra::AudioLevel level);
    // The stream delivered nothing for CaptureEngine::kStallLimitMs after its first buffer;
    // stopping the recording now reports the failure and keeps what was captured.
    void streamStalled();
    void inputDeviceMissing(const QString& chosenId);

private:
    mutable std::mutex m_mutex;
    QByteArray m_chosenDevice;
    bool m_soundCues = false;
};

} // namespace dictra
