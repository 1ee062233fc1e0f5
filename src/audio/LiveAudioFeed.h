// SPDX-License-Identifier: MIT
#pragma once

#include "CodecInterface.h"
#include "SampleTap.h"

#include <QByteArray>
#include <QObject>
#include <atomic>
#include <memory>
#include <vector>

namespace dictra {

class CodecModule;

// Carries a recording's samples from the capture thread to the main thread while the user
// speaks, for a live transcription: the capture thread gathers them in blocks of about 100 ms
// and posts each block (a queued call, never a wait); the main thread converts them to 24 kHz
// and hands them on as audio().
//
// Only a recording between begin() and its end is carried; a block of an earlier one that is
// still on its way is dropped. Must outlive the recorder whose tap it is.
class LiveAudioFeed final : public QObject {
    Q_OBJECT
public:
    static constexpr int kInputRate = 16000;
    static constexpr int kOutputRate = 24000;
    static constexpr qsizetype kBlockSamples = kInputRate / 10;

    explicit LiveAudioFeed(std::shared_ptr<CodecModule> codec, QObject* parent = nullptr);
    ~LiveAudioFeed() override;

    // What the recorder is given (AudioRecorder::setSampleTap).
    std::shared_ptr<SampleTap> tap() const;

    // The samples of the recording that starts next go out. Call before starting it.
    void begin();
    // Nothing more goes out until the next begin().
    void stop();

signals:
    // 24 kHz mono 16-bit little-endian samples, in order.
    void audio(const QByteArray& pcm);
    // The recording's last samples have gone out (complete), or could not be converted.
    void finished(bool complete);

private:
    class Tap;
    void receive(quint64 generation, const QByteArray& pcm16, bool last);
    bool convertPending();

    std::shared_ptr<CodecModule> m_codec;
    std::shared_ptr<Tap> m_tap;
    quint64 m_generation = 0; // the recording being carried; 0 for none
    quint64 m_counter = 0;
    std::unique_ptr<codec::Resampler> m_converter;
    QByteArray m_pending; // 16 kHz samples waiting for the converter
    std::vector<int16_t> m_converted;
};

} // namespace dictra
