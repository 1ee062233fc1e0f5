// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <vector>

// What several benchmarks measure with: the median they report, the figures they print, the
// process's CPU time, and a stretch of the event loop that sleeps while there is nothing to do.
namespace dictra::bench {

// The median (the mean of the two middle values for an even count); nothing for no values, so
// that a stretch that gathered no samples cannot pass for a figure of 0.
inline std::optional<double> median(std::vector<double> values)
{
    if (values.empty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Prints a benchmark's "figure NAME VALUE UNIT" lines. A figure without a value (a median of no
// samples, a value that is not a number) is printed as nothing: it is named on standard error and
// ok() turns false, and the benchmark exits with exitCode(), non-zero from then on.
class Figures final {
public:
    explicit Figures(const char* benchmark, std::FILE* out = stdout) : m_benchmark(benchmark), m_out(out) {}

    void print(const char* name, std::optional<double> value, const char* unit, int decimals = 2)
    {
        if (!value || !std::isfinite(*value)) {
            std::fprintf(stderr, "%s: no value for figure %s (no samples)\n", m_benchmark, name);
            m_ok = false;
            return;
        }
        std::fprintf(m_out, "figure %s %.*f %s\n", name, decimals, *value, unit);
        std::fflush(m_out);
    }
    void median(const char* name, const std::vector<double>& samples, const char* unit, int decimals = 2)
    {
        print(name, bench::median(samples), unit, decimals);
    }
    // Marks the run as failed for a reason of the benchmark's own.
    void fail(const char* why)
    {
        std::fprintf(stderr, "%s: %s\n", m_benchmark, why);
        m_ok = false;
    }

    bool ok() const { return m_ok; }
    int exitCode() const { return m_ok ? 0 : 1; }

private:
    const char* m_benchmark;
    std::FILE* m_out;
    bool m_ok = true;
};

// CPU time of the whole process (every thread), in seconds.
inline double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Runs the event loop until done() holds, sleeping while there is nothing to do; false after ms.
inline bool spinUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Runs the event loop for ms milliseconds.
inline void runEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace dictra::bench
