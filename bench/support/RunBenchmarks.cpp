/*
 * Runs whatever benchmarks the linked program has registered.
 */
#include "bench/support/RunBenchmarks.h"

#include <benchmark/benchmark.h>

namespace brisquel::bench {

int RunBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Must follow Initialize, which strips the options it knows from argv and lowers argc.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace brisquel::bench
