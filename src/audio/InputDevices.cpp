// SPDX-License-Identifier: MIT
#include "InputDevices.h"

#include "core/LogCategories.h"

#include <QLoggingCategory>
#include <QMediaDevices>
#include <QTimer>

namespace dictra {

// Presents Qt's audio inputs as a list and resolves a stored id to a device. Qt's signal and the
// timer both lead to compare(), which emits changed() only when a fresh list() differs from
// m_known. That snapshot is first taken here, so devices already present are not announced.
InputDevices::InputDevices(QObject* parent)
    : QObject(parent), m_devices(new QMediaDevices(this)), m_poll(new QTimer(this)), m_known(list())
{
    connect(m_devices, &QMediaDevices::audioInputsChanged, this, &InputDevices::compare);
    connect(m_poll, &QTimer::timeout, this, &InputDevices::compare);
    m_poll->start(kPollMs);
}

void InputDevices::compare()
{
    QList<InputDevice> now = list();
    // Order, description and default flag count too, so a default that moves is announced as well.
    if (now == m_known)
        return;
    m_known = std::move(now);
    qCDebug(lcDevices) << "Input devices changed:" << m_known.size();
    emit changed();
}

QList<InputDevice> InputDevices::list()
{
    const QAudioDevice fallback = QMediaDevices::defaultAudioInput();
    QList<InputDevice> devices;
    for (const QAudioDevice& d : QMediaDevices::audioInputs())
        devices.append({d.id(), d.description(), d.isDefault() || (!fallback.isNull() && d.id() == fallback.id())});
    return devices;
}

InputDevices::Choice InputDevices::resolve(const QByteArray& chosenId)
{
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    if (!chosenId.isEmpty()) {
        for (const QAudioDevice& d : inputs) {
            if (d.id() == chosenId)
                return {d, false};
        }
    }
    QAudioDevice device = QMediaDevices::defaultAudioInput();
    // Without a default the first input stands in; the device stays null only when there are no
    // inputs.
    if (device.isNull() && !inputs.isEmpty())
        device = inputs.first();
    return {device, !chosenId.isEmpty()};
}

} // namespace dictra
