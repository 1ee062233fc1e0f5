// SPDX-License-Identifier: MIT
// Dictations under random server faults, through the real recorder, client and controller.
#include "SoakRun.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>

#if defined(__SANITIZE_ADDRESS__)
// A small quarantine, so that resident memory shows what the program keeps and not what the
// address checker holds back from reuse.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=4";
}
#endif

namespace dictra::soak {
namespace {

// The seed of CI runs: a red soak there must be the same soak when it is run again.
constexpr quint32 kCiSeed = 20250314;

// DICTRA_SOAK_SEED when given (the ctest registration gives one); the CI seed on a CI machine;
// otherwise a new one each run, so that runs by hand explore other fault orders.
quint32 soakSeed()
{
    bool ok = false;
    const quint32 given = qEnvironmentVariable("DICTRA_SOAK_SEED").toUInt(&ok);
    if (ok)
        return given;
    if (!qEnvironmentVariableIsEmpty("CI"))
        return kCiSeed;
    return std::random_device{}();
}

TEST(Soak, dictationsUnderRandomFaultsEndCleanWithFlatDescriptorsAndMemory)
{
    // A recordings folder of its own: other tests of the session record too.
    QTemporaryDir data(QDir::tempPath() + QStringLiteral("/soak-data-XXXXXX"));
    ASSERT_TRUE(data.isValid());
    qputenv("XDG_DATA_HOME", data.path().toUtf8());

    SoakOptions options;
    // DICTRA_SOAK_DICTATIONS runs a longer soak by hand (1000, say).
    bool countGiven = false;
    const int count = qEnvironmentVariableIntValue("DICTRA_SOAK_DICTATIONS", &countGiven);
    options.dictations = countGiven && count > 0 ? count : 60;
    options.seed = soakSeed();
    std::printf("soak seed %u (DICTRA_SOAK_SEED=%u repeats this run)\n", options.seed, options.seed);

    const SoakReport report = runSoak(options);
    std::printf("soak: %d dictations in %.1f s: %d transcribed, %d retries, %d discarded, %d sent again after a "
                "reset\n",
                report.dictations, report.seconds, report.successes, report.retries, report.discards, report.resends);
    for (int f = 0; f < kFaultCount; ++f)
        std::printf("soak: answer %-8s %d\n", faultName(Fault(f)), report.faults[size_t(f)]);
    std::printf("soak: the server closed %d idle connections; %d uploads met one just as it closed\n",
                report.idleCloses, report.closedUnused);
    std::fprintf(stdout, "soak: open descriptors %d -> %d, resident memory %.1f -> %.1f MB\n", report.fdStart,
                 report.fdEnd, report.rssStartMb, report.rssEndMb);
    std::printf("figure soak_fd_delta %d fds\n", report.fdEnd - report.fdStart);
    std::printf("figure soak_rss_delta_mb %.1f MB\n", report.rssEndMb - report.rssStartMb);

    EXPECT_TRUE(report.problems.isEmpty()) << qPrintable(report.problems.join(u'\n'));
    EXPECT_EQ(report.dictations, options.dictations);
    EXPECT_EQ(report.successes, report.outputs);
    EXPECT_EQ(report.successes, report.historyEntries);
    EXPECT_EQ(report.successes + report.discards, report.dictations);
    for (int f = 0; f < kFaultCount; ++f) {
        if (Fault(f) != Fault::hold) {
            EXPECT_GT(report.faults[size_t(f)], 0) << faultName(Fault(f)) << " was never served";
        }
    }
    EXPECT_GT(report.idleCloses, 0) << "no idle connection was closed: the soak did not test their reuse";
    EXPECT_LE(report.closedUnused, report.idleCloses);
    EXPECT_LE(report.fdEnd - report.fdStart, 3);
    EXPECT_LE(report.rssEndMb - report.rssStartMb, 20.0);
}

} // namespace
} // namespace dictra::soak
