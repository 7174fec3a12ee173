// The run checker on a fixed set of seeds: each seed's schedule of trouble (faults, a Stop, a
// changed source, a killed job manager) run through the job manager on its virtual units, and
// the job's promises checked at the end. The seeds are chosen so that together they hold
// every job kind and every fault kind the virtual unit has; a few seeds per test, so that a
// parallel ctest spreads them. BRISQUEL_CHECKER_PROMISES chooses the promises a break fails
// for (set by the build; see docs/TESTING.md); the others' breaks are printed.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/e2e/checker/CheckedRun.h"
#include "tests/e2e/checker/CheckerOptions.h"
#include "tests/support/TempRoot.h"

namespace brisquel::test::checker {
namespace {

// Small enough for the whole set to end within five minutes on two cores.
ScheduleOptions CiOptions() {
    ScheduleOptions options;
    options.maxUnits = 3;
    options.maxQuantity = 2;
    options.maxStallSeconds = 8;
    return options;
}

struct SeedGroup {
    const char* name;
    std::vector<std::uint64_t> seeds;
};

void PrintTo(const SeedGroup& g, std::ostream* os) {
    *os << g.name;
}

class CheckedSeeds : public ::testing::TestWithParam<SeedGroup> {};

TEST_P(CheckedSeeds, KeepEveryPromise) {
    PromiseSwitches switches;
    std::string error;
    ASSERT_TRUE(PromisesFromEnvironment(&switches, BRISQUEL_CHECKER_PROMISES_DEFAULT, &error)) << error;
    std::printf("%s\n", switches.Describe().c_str());
    for (const std::uint64_t seed : GetParam().seeds) {
        TempRoot root;
        const Schedule schedule = MakeSchedule(seed, CiOptions());
        const RunOutcome outcome =
            RunSchedule(schedule, {BuildDir() / "bin", root / "run",
                                   [](const std::string& line) { std::printf("%s\n", line.c_str()); }});
        ASSERT_EQ(outcome.error, "") << "seed " << seed;
        for (const Broken& b : outcome.broken) {
            const bool on = switches.On(b.promise);
            if (on)
                ADD_FAILURE() << DescribeBroken(seed, b, on);
            else
                std::printf("%s\n", DescribeBroken(seed, b, on).c_str());
        }
        std::string fired;
        for (const std::string& kind : outcome.firedFaults) fired += " " + kind;
        std::printf("seed %llu: %d discs, %d good, %d failed, %d lost; faults met:%s\n",
                    static_cast<unsigned long long>(seed), outcome.tally.discs, outcome.tally.good,
                    outcome.tally.failed, outcome.tally.lost, fired.c_str());
    }
}

// Chosen from the schedules of seeds 1 to 70 (run-checker --schedule-only --units 3
// --quantity 2 --max-stall 8): the seven job kinds (8, 48 audio; 10 mixed; 12, 58 burn-only;
// 23 burn-and-print; 30 print-only; 36 DVD-video; 45 ISO image) and between them every fault
// kind, Stops (12, 23, 30, 45, 48), each kind of source change (23, 48 changed; 10, 45, 58
// cut; 36 removed) and a killed job manager (8, 48). Paired so that each test takes about as
// long.
INSTANTIATE_TEST_SUITE_P(Seeds, CheckedSeeds,
                         ::testing::Values(SeedGroup{"PrintOnlyAndBurnOnly", {30, 58}},
                                           SeedGroup{"DvdVideoAndBurnOnly", {36, 12}},
                                           SeedGroup{"AudioAndMixed", {48, 10}},
                                           SeedGroup{"BurnAndPrintAndIso", {23, 45}},
                                           SeedGroup{"AudioWithAKill", {8}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brisquel::test::checker
