#pragma once

// The end of every benchmark program's main(): Google Benchmark's own options are taken
// (--help lists them, --benchmark_filter chooses), and any other argument is refused with a
// message on standard error and status 2 before a benchmark runs. A program with options of
// its own takes them out of argv first.
namespace brisquel::bench {

int RunBenchmarks(int argc, char** argv);

}  // namespace brisquel::bench
