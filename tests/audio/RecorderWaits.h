// SPDX-License-Identifier: MIT
#pragma once

#include "audio/AudioRecorder.h"

#include <QObject>
#include <QTest>
#include <optional>

namespace dictra::test {

// The recorder answers a start or a stop through its signals: these wait for the answer (at
// most timeoutMs, with the event loop turning) and give it as a result.
inline Expected<QString, RecorderFailure> startAndWait(AudioRecorder& recorder, int timeoutMs = 10000)
{
    std::optional<Expected<QString, RecorderFailure>> answer;
    QObject context;
    QObject::connect(&recorder, &AudioRecorder::started, &context, [&](const QString& wav) { answer.emplace(wav); });
    QObject::connect(&recorder, &AudioRecorder::startFailed, &context,
                     [&](const RecorderFailure& failure) { answer.emplace(unexpected(failure)); });
    recorder.startRecording();
    if (!answer)
        (void)QTest::qWaitFor([&] { return answer.has_value(); }, timeoutMs);
    if (!answer)
        return unexpected(RecorderFailure::platform(QStringLiteral("no answer to the start")));
    return *answer;
}

inline Expected<QString, RecorderFailure> stopAndWait(AudioRecorder& recorder, int timeoutMs = 10000)
{
    std::optional<Expected<QString, RecorderFailure>> answer;
    QObject context;
    QObject::connect(&recorder, &AudioRecorder::stopped, &context, [&](const QString& wav) { answer.emplace(wav); });
    QObject::connect(&recorder, &AudioRecorder::stopFailed, &context,
                     [&](const RecorderFailure& failure) { answer.emplace(unexpected(failure)); });
    recorder.stopRecording();
    if (!answer)
        (void)QTest::qWaitFor([&] { return answer.has_value(); }, timeoutMs);
    if (!answer)
        return unexpected(RecorderFailure::platform(QStringLiteral("no answer to the stop")));
    return *answer;
}

// Cancels and waits until the recorder is free again.
inline void cancelAndWait(AudioRecorder& recorder, int timeoutMs = 10000)
{
    recorder.cancelRecording();
    (void)QTest::qWaitFor([&] { return !recorder.isRecording(); }, timeoutMs);
}

} // namespace dictra::test
