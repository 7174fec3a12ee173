/*
 * Counts the cores open to this process and shares numbered work items among threads through one
 * atomic counter.
 */
#include "designer/document/ParallelWork.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace brisquel::designer {

unsigned UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

void RunParallel(int count, unsigned threads, const std::function<void(int)>& work) {
    // Each fetch-and-add hands out a different number, so no item runs twice.
    std::atomic<int> next = 0;
    const auto worker = [&] {
        for (int i = next++; i < count; i = next++) work(i);
    };
    // Declared after next and worker, so the joins on leaving finish before either is destroyed.
    std::vector<std::jthread> helpers;
    // The caller is one of the threads: 8 threads for 3 items start 2 helpers.
    for (unsigned i = 1; i < threads && static_cast<int>(i) < count; ++i) helpers.emplace_back(worker);
    worker();
}

}  // namespace brisquel::designer
