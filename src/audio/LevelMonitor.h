// SPDX-License-Identifier: MIT
#pragma once

#include "LevelMeter.h"

#include <QByteArray>
#include <QObject>
#include <memory>

namespace dictra {

class PulseLevelStream;

// A live input level for the settings, from a stream of its own that runs only between start()
// and stop() and records nothing. Main thread; the audio server measures the microphone's peak
// over each kWindowMs and the monitor announces one reading for each (its rms is the peak).
class LevelMonitor final : public QObject {
    Q_OBJECT

public:
    static constexpr int kWindowMs = 50;

    explicit LevelMonitor(QObject* parent = nullptr);
    ~LevelMonitor() override;

    // Measures the device with this id (empty: the system default; a chosen device that is not
    // there: the default too). Restarts when running. Not running afterwards when the desktop has
    // no microphone or no audio server; a stream that fails later stops the monitor.
    void start(const QByteArray& deviceId);
    void stop();
    bool isRunning() const { return m_stream != nullptr; }
    // The device measured now (its id as asked for), empty when not running.
    const QByteArray& deviceId() const { return m_deviceId; }

signals:
    void levelChanged(dictra::AudioLevel level);

private:
    std::unique_ptr<PulseLevelStream> m_stream;
    QByteArray m_deviceId;
    // Readings are queued from the stream's thread: one from a stream already stopped is dropped.
    quint64 m_generation = 0;
};

} // namespace dictra
