// SPDX-License-Identifier: MIT
#pragma once

#include "FaultServer.h"

#include <QString>
#include <QStringList>
#include <array>

namespace dictra::soak {

struct SoakOptions {
    int dictations = 60;
    quint32 seed = 1;
    int minRecordMs = 300;
    int maxRecordMs = 700;
    double deadlineSeconds = 1.0; // the transcription client's deadline
    FaultTimings timings;         // lateBy should exceed the deadline
    int warmUp = 10;              // dictations before the descriptor and memory baseline
    double retryChance = 0.7;     // of a retryable error; otherwise it is discarded
    int maxAttempts = 4;          // sends of one dictation before it is discarded
    bool everyFaultFirst = true;  // the first requests get each kind of answer once, in random order
    bool verbose = false;
    double idleCloseChance = 0.3; // of a connection: the server closes it while it is idle
    int maxIdleMs = 900;          // after at most this long (recordings are 300 to 700 ms)
};

struct SoakReport {
    int dictations = 0;
    int successes = 0;
    int retries = 0;
    int discards = 0;
    int resends = 0;        // uploads beyond the first of one transcription (each is also a problem)
    int closedUnused = 0;   // uploads that met a kept connection the server closed unused just then
    int idleCloses = 0;     // connections the server closed before they carried a request
    int outputs = 0;        // texts handed to the output
    int historyEntries = 0; // texts added to the history
    std::array<int, kFaultCount> faults{};
    int fdStart = 0;
    int fdEnd = 0;
    double rssStartMb = 0;
    double rssEndMb = 0;
    double seconds = 0;
    QStringList problems; // each an invariant that did not hold
};

// Drives `dictations` dictations through the real DictationController with the real
// AudioRecorder (default microphone) and the real TranscriptionManager, against a local
// server that injects faults at random; errors are retried or discarded at random. Checks
// after every dictation that it ended idle, that one success gave one history entry and one
// output, and that the recordings folder holds nothing that no state refers to. Needs a
// QCoreApplication and the test session's audio server; the recordings folder is taken from
// XDG_DATA_HOME, which the caller points at a private folder.
SoakReport runSoak(const SoakOptions& options);

// Open descriptors of this process, and its resident memory in MiB.
int openDescriptors();
double residentMb();

} // namespace dictra::soak
