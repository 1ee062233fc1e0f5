// SPDX-License-Identifier: MIT
#pragma once

#include "LevelMeter.h"

#include <QByteArray>
#include <QObject>
#include <memory>
#include <optional>

class QAudioSource;

namespace dictra {

// A live input level for the settings, from a capture stream of its own that runs only between
// start() and stop() and writes nothing anywhere. Main thread; the stream writes its blocks
// straight into a device that only measures them (no scratch buffer, no readyRead round trip)
// and the monitor announces one reading per kWindowMs.
class LevelMonitor final : public QObject {
    Q_OBJECT

public:
    static constexpr int kWindowMs = 50;

    explicit LevelMonitor(QObject* parent = nullptr);
    ~LevelMonitor() override;

    // Measures the device with this id (empty: the system default). Restarts when running.
    void start(const QByteArray& deviceId);
    void stop();
    bool isRunning() const { return m_source != nullptr; }
    // The device measured now (its id), empty when not running.
    const QByteArray& deviceId() const { return m_deviceId; }

signals:
    void levelChanged(dictra::AudioLevel level);

private:
    class Sink;

    void measure(const char* data, qint64 bytes);

    // The sink outlives the stream that writes into it.
    std::unique_ptr<Sink> m_sink;
    std::unique_ptr<QAudioSource> m_source;
    std::optional<CaptureFormat> m_format;
    int m_frameBytes = 1;
    LevelWindow m_window{1};
    QByteArray m_deviceId;
};

} // namespace dictra
