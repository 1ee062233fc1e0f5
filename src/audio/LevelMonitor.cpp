// SPDX-License-Identifier: MIT
#include "LevelMonitor.h"

#include "InputDevices.h"
#include "PulseLevelStream.h"
#include "core/LogCategories.h"

#include <QLoggingCategory>

namespace dictra {

// Passes the readings of one PulseLevelStream on as its own signal. start() resolves the id and
// opens the stream, which lasts until stop(), a restart or a failure. The connections remember the
// generation they were made under and stop() raises it, so whatever an earlier stream left queued
// is ignored.
LevelMonitor::LevelMonitor(QObject* parent) : QObject(parent) {}

LevelMonitor::~LevelMonitor()
{
    stop();
}

void LevelMonitor::start(const QByteArray& deviceId)
{
    stop();
    const InputDevices::Choice choice = InputDevices::resolve(deviceId);
    if (choice.device.isNull())
        return;
    // Empty asks the server for its default source, which then also follows the default's moves.
    const QByteArray source = choice.missing ? QByteArray() : deviceId;
    auto opened = PulseLevelStream::open(source, kWindowMs);
    if (!opened) {
        qCInfo(lcLevel) << "No level meter for" << choice.device.description() << ":" << opened.error();
        return;
    }
    m_stream = std::move(opened).value();
    const quint64 generation = m_generation;
    connect(m_stream.get(), &PulseLevelStream::levelChanged, this, [this, generation](AudioLevel level) {
        if (generation == m_generation)
            emit levelChanged(level);
    });
    // Emitted on libpulse's thread, so this runs queued on the monitor's: stop() destroys the
    // stream, which joins that thread.
    connect(m_stream.get(), &PulseLevelStream::failed, this, [this, generation](const QString&) {
        if (generation == m_generation)
            stop();
    });
    m_deviceId = deviceId;
}

void LevelMonitor::stop()
{
    ++m_generation;
    m_stream.reset();
    m_deviceId.clear();
}

} // namespace dictra
