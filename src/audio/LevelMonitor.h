#pragma once

#include "LevelMeter.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

class QAudioSource;
class QIODevice;

namespace dictra {

// A live input level for the settings, from a capture stream of its own that runs only between
// start() and stop() and writes nothing anywhere. Main thread; the stream wakes it up
// kWindowMs apart at most, so the meter costs next to nothing.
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
    void read();

    std::unique_ptr<QAudioSource> m_source;
    QPointer<QIODevice> m_input;
    std::optional<CaptureFormat> m_format;
    LevelWindow m_window{1};
    QByteArray m_buffer;
    QByteArray m_deviceId;
};

} // namespace dictra
