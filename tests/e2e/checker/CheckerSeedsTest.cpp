// The run checker on a fixed set of seeds: each seed's schedule of trouble (faults, a Stop, a
// changed source, a killed job manager) run through the job manager on its virtual units, and
// the job's promises checked at the end. The seeds are chosen so that together they hold
// every job kind and every fault kind the virtual unit has; a few seeds per test, so that a
// parallel ctest spreads them. BRISQUEL_CHECKER_PROMISES chooses the promises a break fails
// for (set by the build; see docs/TESTING.md); the others' breaks are printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "devicectl/exports/NoProgressTexts.h"

#include "tests/e2e/E2eSupport.h"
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
    bool soak = false;  // drawn with the checked soak's options (five units), not the CI's
    int soakUnits = 5;  // the soak's --units the seed was drawn with
};

void PrintTo(const SeedGroup& g, std::ostream* os) {
    *os << g.name;
}

class CheckedSeeds : public ::testing::TestWithParam<SeedGroup> {};

// Runs one schedule and prints its story; the breaks of the promises that are on fail the
// test (added as failures), the others are printed.
RunOutcome RunChecked(const Schedule& schedule, const PromiseSwitches& switches, int waitLimit = 0,
                      bool withhold = false) {
    TempRoot root;
    RunPlace place{BuildDir() / "bin", root / "run",
                   [](const std::string& line) { std::printf("%s\n", line.c_str()); }};
    place.waitLimitSeconds = waitLimit;
    place.withholdWaitQuestion = withhold;
    const RunOutcome outcome = RunSchedule(schedule, place);
    EXPECT_EQ(outcome.error, "") << "seed " << schedule.seed;
    for (const Broken& b : outcome.broken) {
        const bool on = switches.On(b.promise);
        if (on)
            ADD_FAILURE() << DescribeBroken(schedule.seed, b, on);
        else
            std::printf("%s\n", DescribeBroken(schedule.seed, b, on).c_str());
    }
    std::string fired;
    for (const std::string& kind : outcome.firedFaults) fired += " " + kind;
    std::printf("seed %llu: %d discs, %d good, %d failed, %d lost; faults met:%s\n",
                static_cast<unsigned long long>(schedule.seed), outcome.tally.discs, outcome.tally.good,
                outcome.tally.failed, outcome.tally.lost, fired.c_str());
    return outcome;
}

PromiseSwitches SwitchesOfTheBuild() {
    PromiseSwitches switches;
    std::string error;
    EXPECT_TRUE(PromisesFromEnvironment(&switches, BRISQUEL_CHECKER_PROMISES_DEFAULT, &error)) << error;
    std::printf("%s\n", switches.Describe().c_str());
    return switches;
}

TEST_P(CheckedSeeds, KeepEveryPromise) {
    const PromiseSwitches switches = SwitchesOfTheBuild();
    for (const std::uint64_t seed : GetParam().seeds) {
        ScheduleOptions soak;
        soak.maxUnits = GetParam().soakUnits;
        const RunOutcome outcome =
            RunChecked(MakeSchedule(seed, GetParam().soak ? soak : CiOptions()), switches);
        ASSERT_EQ(outcome.error, "");
    }
}

// Chosen from the schedules of seeds 1 to 70 (run-checker --schedule-only --units 3
// --quantity 2 --max-stall 8): the seven job kinds (8, 48 audio; 10 mixed; 12, 58 burn-only;
// 23 burn-and-print; 30 print-only; 36 DVD-video; 45 ISO image) and between them every fault
// kind, Stops (12, 23, 30, 45, 48), each kind of source change (23, 48 changed; 10, 45, 58
// cut; 36 removed) and a killed job manager (8, 48). Paired so that each test takes about as
// long. And the soak's seed 1017 (scripts/soak --units 5 --kinds all): an ISO job on five
// units, Stop at 26 s, whose reset once found the robot's port held for a moment by a child
// another unit started, and failed at once leaving a disc on the printer tray (the reconnect
// now waits that moment out; tested with a real pty in
// PtyLink.ReconnectWaitsOutAChildThatHoldsThePortForAMoment).
// And seed 433: a two-disc burn-and-print job on one unit, nobody sending the printer's port
// raw writes of a page of another picture from just before GO until answered busy (what the
// printer holds of them must be dealt with before the first label: no disc carries that page),
// then raw writes of an empty print job, transactions and reads from 3 s after GO for up to
// 37 s, through both labels: the daemon answers each busy, and every disc is printed. Beside
// the raw writes he prints a page through the spooler just before GO: its job starts on the
// port while his writes have left the printer inside a command, whose data the printer then
// reads its start's packets as, and the run's claim stops it; the claim must end that command
// where the printer ends it, or its zeros run past it (the printer once listed "byte 0x00
// outside any packet", breaking clear). And he prints a page every 4 s while the run holds the
// printer, of the highest priority (lp -q 100) and of none in turn: the scheduler would start
// each before the run's next label, so each must be handed back at once (mutation
// queue-given-back).
INSTANTIATE_TEST_SUITE_P(
    Seeds, CheckedSeeds,
    ::testing::Values(SeedGroup{"PrintOnlyAndBurnOnly", {30, 58}}, SeedGroup{"DvdVideoAndBurnOnly", {36, 12}},
                      SeedGroup{"AudioAndMixed", {48, 10}}, SeedGroup{"BurnAndPrintAndIso", {23, 45}},
                      SeedGroup{"AudioWithAKill", {8}}, SeedGroup{"IsoStopOnFiveUnits", {1017}, true},
                      SeedGroup{"BurnAndPrintUnderPortRequests", {433}}),
    [](const auto& info) { return std::string(info.param.name); });

// The soak's seeds of four units (scripts/soak --units 4 --kinds all --stops
// --source-changes). 1066: an audio job on two units; unit 1 (three burners, three discs)
// meets a paper jam on its third disc's label (fault jam 4), a lost acknowledgement of the swap
// that takes a burned disc to the printer (drop-ack 36) and the printer offline for 5 s: the
// jammed disc must fail whatever order the printer's reports reach the daemon in, the row's
// counts agreeing. 1022: a print-only job on three units, another user at unit 1's printer
// port from 15.7 s: his requests end once the run lets the printer go, and an empty print job
// of his served after it is his, not the run's, to the clear promise.
INSTANTIATE_TEST_SUITE_P(SoakSeeds, CheckedSeeds,
                         ::testing::Values(SeedGroup{"AudioJamWithALostAcknowledgement", {1066}, true, 4},
                                           SeedGroup{"PrintOnlyWithAPortUserAfterTheRun", {1022}, true, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// The moments a drawn seed meets only by chance, each met every time (CheckSchedule.h): a
// print-only run's Stop heard at its next pick and before the print of a disc picked as it
// came, a source change seen before the next blank, a Stop heard as a one-disc-at-a-time run
// closes the burner's tray, a Stop heard at the gate after a burn-and-print run's first burn
// (that disc still printed). Each fails, every time, on a library without the check it names
// (scripts/mutation-check). And a source changed while a killed job manager is down: the
// discs burned after the restart's GO hold the changed source and are sound, those burned
// before the kill the source as made (BytesPromiseTest holds a disc with the changed bytes
// whose GO came before the change to be a break). And a source changed while the "Unit is
// empty!" question of disc 2's pick stands, blanks put in before it is answered Continue: the
// robot's own pick after that Continue takes no blank (mutation gate-after-continue).
// And a source written through a shared
// mapping as the first burned disc goes out, no stat field moved: the next disc's read of it
// fails that disc, so no disc with the written bytes counts good (bytes). And a Stop confirmed
// while the "Unit is empty!" question of disc 2's pick stands (blanks put in after it), or a
// unit error's question of that pick, then Continue: no blank is taken, and disc 1 is printed
// and delivered (blanks; mutation stop-question-finishes). And a write through
// the mapping of a large source into a page the first disc's read has read and one it has not:
// that disc fails, so no disc of the torn read counts good (bytes).
class CheckedMoments : public ::testing::TestWithParam<const char*> {};

TEST_P(CheckedMoments, KeepEveryPromise) {
    const auto schedule = MomentSchedule(GetParam());
    ASSERT_TRUE(schedule.has_value());
    RunChecked(*schedule, SwitchesOfTheBuild());
}

INSTANTIATE_TEST_SUITE_P(
    Moments, CheckedMoments,
    ::testing::Values("print-only-stop-at-next-pick", "print-only-stop-while-label-held",
                      "source-change-between-discs", "one-disc-stop-as-tray-closes",
                      "source-change-while-restarting", "burn-and-print-stop-as-first-burns",
                      "source-change-while-unit-empty", "source-mapped-write-between-discs",
                      "burn-and-print-stop-while-unit-empty", "burn-and-print-stop-at-unit-error",
                      "source-mapped-write-during-first-read"),
    [](const auto& info) {
        std::string name = info.param;
        std::erase(name, '-');
        return name;
    });

// The printer jams on a label it held long after the label's job ended: the disc fails, its
// reason in the event log, and the row counts it (label, counts). Fails on a daemon that takes
// the jam's verdict out of the label's outcome (mutation jam-verdict).
INSTANTIATE_TEST_SUITE_P(JamMoments, CheckedMoments, ::testing::Values("jam-long-after-the-labels-end"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::erase(name, '-');
                             return name;
                         });

// A robot move held past a limit of the waits shortened to 3 s: the library writes each
// period to the event log; asked (and answered Continue), the waits promise holds; with the
// question withheld, as a build that never asks, it breaks, naming the robot.
TEST(CheckedWaits, BreakWhenTheQuestionIsWithheldAndHoldWhenItIsAsked) {
    const auto schedule = MomentSchedule("robot-stall-past-wait-limit");
    ASSERT_TRUE(schedule.has_value());
    PromiseSwitches all;
    const RunOutcome asked = RunChecked(*schedule, all, 3);
    EXPECT_TRUE(std::any_of(asked.record.eventLog.begin(), asked.record.eventLog.end(),
                            [](const std::string& l) {
                                return l.find(rondelinectrl::NoProgressTexts::LogMark(
                                           rondelinectrl::NoProgressWait::RobotMove)) != std::string::npos;
                            }))
        << "the hold did not reach the shortened limit";
    PromiseSwitches none;
    ASSERT_TRUE(none.Parse("none", nullptr));
    const RunOutcome withheld = RunChecked(*schedule, none, 3, true);
    std::vector<std::string> waits;
    for (const Broken& b : withheld.broken)
        if (b.promise == Promise::Waits) waits.push_back(b.what);
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_NE(waits[0].find("waits for the robot past the limit, 0 put to the user"), std::string::npos)
        << waits[0];
}

// Started where the job manager cannot start (no display): run-checker says so and ends with
// status 2, its status for a run that could not be made, with nothing reported broken.
TEST(RunChecker, WithoutADisplayEndsWithStatusTwoAndNothingBroken) {
    struct Unset {
        std::vector<std::pair<std::string, std::string>> kept;
        Unset() {
            for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
                if (const char* value = std::getenv(name)) {
                    kept.emplace_back(name, value);
                    ::unsetenv(name);
                }
        }
        ~Unset() {
            for (const auto& [name, value] : kept) ::setenv(name.c_str(), value.c_str(), 1);
        }
    } unset;
    TempRoot root;
    int status = -1;
    const std::vector<std::string> lines = RunProgram(
        BuildDir() / "bin" / "run-checker",
        {"--seed", "1", "--runs", "3", "--no-kills", "--out", (root / "runs").string()}, &status, 300);
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    EXPECT_EQ(status, 2) << all;
    EXPECT_NE(all.find("the job manager did not start the job"), std::string::npos) << all;
    EXPECT_EQ(all.find("broken:"), std::string::npos) << all;
    EXPECT_NE(all.find("checker: 0 discs, 0 failed, 0 lost, 0 broken (1 runs"), std::string::npos) << all;
}

}  // namespace
}  // namespace brisquel::test::checker
