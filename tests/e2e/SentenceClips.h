// SPDX-License-Identifier: MIT
#pragma once

#include "SpeechAudio.h"

#include <QString>
#include <QStringList>
#include <vector>

// Dictations of known sentences that a stand-in service can recognise in whatever part of them
// it is sent: each sentence is spoken by espeak-ng right after a short tone whose frequency is
// the sentence's own (its index), so that finding the tones in the audio gives the sentences in it,
// in order, however the dictation was cut at its pauses.
namespace dictra::e2e {

// Twenty English sentences of 3 to 8 s each when spoken by espeak-ng; each has its own tone.
const QStringList& knownSentences();

struct MarkedDictation {
    std::vector<int> sentences;      // indices into knownSentences(), in the order spoken
    std::vector<double> clipSeconds; // each sentence's tone and speech
    double seconds = 0;              // the whole file

    // The sentences' texts joined by one space: what the stand-in gives back for all of it.
    QString text() const;
};

// Writes the sentences, each as tone and speech with pauseSeconds of silence between two, into
// one WAV file that ends with the last word; nothing written when espeak-ng fails (problem says why).
MarkedDictation writeMarkedDictation(const std::vector<int>& sentences, double pauseSeconds, const QString& wavPath,
                                     QString* problem);

// The sentences (indices into knownSentences()) whose tones the audio carries, in their order.
std::vector<int> findSentenceMarkers(const DecodedAudio& audio);

// The recognised sentences of an uploaded file, joined by one space (what the stand-in answers).
QByteArray recogniseSentences(const QByteArray& file);

} // namespace dictra::e2e
