// SPDX-License-Identifier: MIT
#pragma once

#include "core/controller/DictationPorts.h"

namespace dictra {

// The real recorder, with the voice detector's verdict chosen by the test: the session's
// microphone plays nothing, and the soak and the file walk are about uploads and files.
class ChosenSpeech final : public RecorderPort {
public:
    explicit ChosenSpeech(RecorderPort& real) : m_real(real)
    {
        connect(&m_real, &RecorderPort::started, this, &RecorderPort::started);
        connect(&m_real, &RecorderPort::startFailed, this, &RecorderPort::startFailed);
        connect(&m_real, &RecorderPort::stopped, this, [this](const QString& wav) { emit stopped(wav, speech); });
        connect(&m_real, &RecorderPort::stopFailed, this, &RecorderPort::stopFailed);
    }
    bool microphoneAuthorized() const override { return m_real.microphoneAuthorized(); }
    void startRecording() override { m_real.startRecording(); }
    void stopRecording() override { m_real.stopRecording(); }
    void cancelRecording() override { m_real.cancelRecording(); }
    Expected<QString, QString> compressToM4A(const QString& wavPath) override { return m_real.compressToM4A(wavPath); }
    void recordingDelivered(const QString& wavPath) override { m_real.recordingDelivered(wavPath); }

    bool speech = true;

private:
    RecorderPort& m_real;
};

} // namespace dictra
