// SPDX-License-Identifier: MIT
// A thousand dictations under random server faults through the real recorder, client and
// controller: prints how long they took and whether descriptors and memory stayed flat.
//   bench_soak [--quick | DICTATIONS [SEED]]   (inside scripts/test-env.sh: it records the microphone)
// Without SEED, DICTRA_SOAK_SEED gives the seed when set; a new one is drawn otherwise.
#include "SoakRun.h"
#include "core/DebugLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <random>

int main(int argc, char** argv)
{
    dictra::installLogMessageHandler(); // one log, as in the program
    QCoreApplication app(argc, argv);
    const QString root = qEnvironmentVariable("DICTRA_ENV_ROOT");
    if (root.isEmpty() || !qEnvironmentVariable("XDG_DATA_HOME").startsWith(root)) {
        std::fputs("bench_soak records the microphone and writes recordings: run it inside scripts/test-env.sh\n",
                   stderr);
        return 2;
    }
    QTemporaryDir data(QDir::tempPath() + QStringLiteral("/bench-soak-XXXXXX"));
    qputenv("XDG_DATA_HOME", data.path().toUtf8());

    const QStringList args = QCoreApplication::arguments();
    dictra::soak::SoakOptions options;
    const bool quick = args.size() > 1 && args.at(1) == QLatin1String("--quick");
    options.dictations = quick ? 100 : args.size() > 1 ? std::max(1, args.at(1).toInt()) : 1000;
    // A seed repeats a run's faults: the one given, or DICTRA_SOAK_SEED (the ctest registration gives one, so
    // that a run there is the same each time), or a new one.
    bool seeded = false;
    const quint32 envSeed = qEnvironmentVariable("DICTRA_SOAK_SEED").toUInt(&seeded);
    options.seed = !quick && args.size() > 2 ? args.at(2).toUInt() : seeded ? envSeed : std::random_device{}();
    // Short recordings and fast faults: the figures are about what stays behind, not speed.
    options.minRecordMs = 40;
    options.maxRecordMs = 120;
    options.deadlineSeconds = 0.35;
    options.timings.lateBy = std::chrono::milliseconds(450);
    options.timings.trickleStep = std::chrono::milliseconds(5);
    options.warmUp = 20;
    options.verbose = true;
    std::fprintf(stderr, "bench_soak: %d dictations, seed %u\n", options.dictations, options.seed);

    const dictra::soak::SoakReport report = dictra::soak::runSoak(options);
    std::printf("figure soak_dictations %d dictations\n", report.dictations);
    std::printf("figure soak_transcribed %d dictations\n", report.successes);
    std::printf("figure soak_retries %d retries\n", report.retries);
    std::printf("figure soak_resent_after_reset %d requests\n", report.resends);
    std::printf("figure soak_total_s %.1f s\n", report.seconds);
    std::printf("figure soak_per_dictation_ms %.0f ms\n", report.seconds * 1000.0 / std::max(1, report.dictations));
    std::fprintf(stderr, "soak: open descriptors %d -> %d, resident memory %.1f -> %.1f MB\n", report.fdStart,
                 report.fdEnd, report.rssStartMb, report.rssEndMb);
    std::printf("figure soak_fd_delta %d fds\n", report.fdEnd - report.fdStart);
    std::printf("figure soak_rss_delta_mb %.1f MB\n", report.rssEndMb - report.rssStartMb);
    std::printf("figure soak_problems %lld problems\n", static_cast<long long>(report.problems.size()));
    for (const QString& problem : report.problems)
        std::fprintf(stderr, "bench_soak: %s\n", qPrintable(problem));
    const bool flat = report.fdEnd - report.fdStart <= 3 && report.rssEndMb - report.rssStartMb <= 20.0;
    return report.problems.isEmpty() && report.dictations == options.dictations && flat ? 0 : 1;
}
