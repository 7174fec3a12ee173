#pragma once

// What benchmarks that run ours and a peer in rounds share: CPU time of this process (every
// thread) and of the children waited for, the one-minute load average, and the low and high of
// a figure over the rounds.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <fstream>
#include <limits>

namespace brisquel::bench {

inline double ProcessCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// User and system time of the children waited for so far.
inline double ChildrenCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

inline double LoadAverage() {
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

// Low and high of a figure over the rounds.
struct Spread {
    double low = std::numeric_limits<double>::max();
    double high = 0;
    void Add(double value) {
        low = std::min(low, value);
        high = std::max(high, value);
    }
};

}  // namespace brisquel::bench
