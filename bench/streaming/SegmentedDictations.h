// SPDX-License-Identifier: MIT
#pragma once

#include "FakeTranscriptionService.h"
#include "SentenceClips.h"

#include <QString>
#include <vector>

// The dictations of known sentences for comparing the whole file sent after the release with
// segments sent while the user speaks, and the service that answers them.
namespace dictra::bench {

// Sentences of knownSentences(), taken in turn, whose clips with pauses of pauseSeconds between
// them fill at most `seconds`.
std::vector<int> sentencesFilling(double seconds, const std::vector<double>& clipSeconds, double pauseSeconds);

// Answers each upload with the sentences heard in it, 150 ms plus 30 ms per second of its audio
// after its last byte arrived (a real service takes longer for more audio). The service must
// probe its uploads (setValidateAudio(true)) for their length.
e2e::FakeTranscriptionService::Answerer answerAfterServiceTime();

} // namespace dictra::bench
