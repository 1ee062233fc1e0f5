// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// Whether a recording carries the speech that was played into the virtual microphone: both are
// decoded with FFmpeg and their loudness envelopes (RMS per 20 ms) compared. A recording of
// silence has no energy; one of another source or of scrambled audio does not follow the played
// envelope; one that lost part of the sentence is too short.
namespace dictra::e2e {

struct DecodedAudio {
    int sampleRate = 0;
    std::vector<float> samples; // mono (channels averaged), full scale ±1
    QString problem;            // why it could not be decoded; empty when it was

    double seconds() const { return sampleRate > 0 ? double(samples.size()) / sampleRate : 0; }
};

// Any file FFmpeg reads (WAV, M4A, ...), from a path or from bytes.
DecodedAudio decodeAudioFile(const QString& path);
DecodedAudio decodeAudio(const QByteArray& bytes);

struct SpeechMatch {
    double playedSpeechSeconds = 0;   // from the first to the last loud window of the played file
    double recordedSpeechSeconds = 0; // the same in the recording
    double recordedPeakDb = -120;     // loudest 20 ms window of the recording, dBFS
    double correlation = 0;           // best envelope correlation over the offsets, -1..1
    double offsetSeconds = 0;         // where the speech starts in the recording
    QString problem;                  // why the recording does not carry the speech; empty when it does

    bool carriesSpeech() const { return problem.isEmpty(); }
    QString describe() const;
};

SpeechMatch matchSpeech(const DecodedAudio& played, const DecodedAudio& recorded);

// The "file" part of a multipart/form-data body (as the transcription client sends it).
QByteArray multipartFile(const QByteArray& body);

} // namespace dictra::e2e
