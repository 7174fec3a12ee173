// main() of the benchmark programs that have none of their own (a program's own main() is
// linked instead of this one).
#include "bench/support/RunBenchmarks.h"

int main(int argc, char** argv) {
    return brisquel::bench::RunBenchmarks(argc, argv);
}
