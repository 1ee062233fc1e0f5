// SPDX-License-Identifier: MIT
#include "SegmentedDictations.h"

#include <chrono>
#include <thread>

namespace dictra::bench {

// With clips of 2 and 3 s, a 1 s pause and a limit of 10 s, the total goes 2, 6, 9; the next clip
// would make 13, so the result is 0, 1, 0. The loop ends only because the total grows, so clips
// and pauses must add up to more than zero.
std::vector<int> sentencesFilling(double seconds, const std::vector<double>& clipSeconds, double pauseSeconds)
{
    std::vector<int> chosen;
    if (clipSeconds.empty())
        return chosen;
    // The pause goes between two sentences; the dictation ends with its last word.
    double total = -pauseSeconds;
    for (size_t i = 0;; i = (i + 1) % clipSeconds.size()) {
        const double next = clipSeconds[i] + pauseSeconds;
        if (total + next > seconds)
            break;
        total += next;
        chosen.push_back(int(i));
    }
    return chosen;
}

e2e::FakeTranscriptionService::Answerer answerAfterServiceTime()
{
    return [](const e2e::FakeTranscriptionService::Upload& upload) {
        const QByteArray text = e2e::recogniseSentences(upload.file);
        // Counted from the upload's arrival, so time spent recognising is part of the delay: 10 s
        // of audio is due after 450 ms.
        const auto due = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(upload.receivedNs)) +
                         std::chrono::milliseconds(150) +
                         std::chrono::microseconds(qint64(30000 * upload.probe.seconds));
        std::this_thread::sleep_until(due);
        return e2e::FakeTranscriptionService::Answer{200, text};
    };
}

} // namespace dictra::bench
