// SPDX-License-Identifier: MIT
#pragma once

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <vector>

// What several benchmarks measure with: the median they report, the process's CPU time, and a
// stretch of the event loop that sleeps while there is nothing to do.
namespace dictra::bench {

// The median (the mean of the two middle values for an even count); 0 for no values.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// CPU time of the whole process (every thread), in seconds.
inline double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Runs the event loop for ms milliseconds.
inline void runEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace dictra::bench
