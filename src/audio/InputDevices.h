// SPDX-License-Identifier: MIT
#pragma once

#include <QAudioDevice>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QMediaDevices;
class QTimer;

namespace dictra {

// One microphone as the audio server (PulseAudio or PipeWire) names it.
struct InputDevice {
    QByteArray id; // the server's source name; what the "inputDevice" preference stores
    QString description;
    bool isDefault = false;

    bool operator==(const InputDevice& other) const = default;
};

// The microphones of the desktop, and the user's choice among them. The list is read afresh on
// every call; an instance announces when devices come and go (it must live on a thread with an
// event loop, normally the main thread). Qt 6.4 does not always announce a source of PulseAudio
// that appears or goes, so the instance also compares Qt's list every kPollMs.
class InputDevices final : public QObject {
    Q_OBJECT

public:
    static constexpr int kPollMs = 1000;

    explicit InputDevices(QObject* parent = nullptr);

    static QList<InputDevice> list();

    struct Choice {
        QAudioDevice device;  // null when the desktop has no microphone at all
        bool missing = false; // a device was chosen but is not there: this is the default instead
    };
    // The device to record from for a chosen id (empty: the system default).
    static Choice resolve(const QByteArray& chosenId);

signals:
    void changed();

private:
    void compare();

    QMediaDevices* m_devices;
    QTimer* m_poll;
    QList<InputDevice> m_known;
};

} // namespace dictra
