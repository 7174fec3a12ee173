// A burn refused for a reason every blank of the run would meet (more data than the medium
// holds, a source that cannot be read, blanks of the wrong kind) ends the run with that disc,
// in both job kinds that burn blanks; a failure of one disc fails that disc only and the run
// goes on. A disc of the wrong kind after a burned one is a stray disc: it fails alone, unless
// the next one is of the wrong kind as well.

#include <gtest/gtest.h>

#include <algorithm>

#include "devicectl/exports/BurnerResultText.h"
#include "devicectl/jobs/OneDiscJob.h"
#include "tests/devicectl/jobs/EngineScenario.h"

namespace jobtest {
namespace {

namespace Code = rondelinectrl::BurnerCode;

struct Case {
    const char* name;
    std::deque<std::uint32_t> results;  // of the burns, disc by disc; 0 after them
    bool continuous;
    std::size_t burns;     // blanks burned (or refused) in the run, of 4
    std::size_t rejected;  // discs sent to the eject ramp
    const char* end;       // the run's last event: kind 89 with the failed discs and the refusal
};

const Case kCases[] = {
    {"larger than the medium", {Code::CapacityTooSmall}, false, 1, 1, "d89:1:0x150000"},
    {"larger than the medium, until empty", {Code::CapacityTooSmall}, true, 1, 1, "d89:1:0x150000"},
    {"a source lost after the first disc", {0, Code::ReadFilesFailed}, false, 2, 1, "d89:1:0xE0000"},
    {"a source lost, until empty", {0, Code::ReadFilesFailed}, true, 2, 1, "d89:1:0xE0000"},
    {"wrong kind of medium", {Code::ExpectedCd}, false, 1, 1, "d89:1:0x160000"},
    {"wrong kind of medium, until empty", {Code::ExpectedDvd}, true, 1, 1, "d89:1:0x170000"},
    {"a stray disc of the wrong kind", {0, Code::ExpectedDvd}, false, 4, 1, "d89:1"},
    {"two discs of the wrong kind", {0, Code::ExpectedDvd, Code::ExpectedDvd}, false, 3, 2, "d89:2:0x170000"},
    {"a failed write of one disc", {Code::KitCallFailed}, false, 4, 1, "d89:1"},
    {"a failed verify of one disc", {Code::VerifyFailed}, false, 4, 1, "d89:1"},
};

std::size_t Count(const std::vector<std::string>& events, const std::string& what) {
    return static_cast<std::size_t>(std::count(events.begin(), events.end(), what));
}

TEST(RefusalRun, OneDiscAtATimeStopsAtARefusalEveryBlankWouldMeet) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EngineScenario run;
        OneDiscArguments args;
        args.job.context = EngineScenario::kContext;
        args.job.bufferSize = 4096;
        args.job.mode = 1;
        args.job.quantity = 4;
        args.job.continuous = c.continuous;
        args.job.ejectBadDiscs = true;
        args.job.robot = run.RobotRecord();
        args.job.disc = run.DiscRecord();
        run.robot.left = 4;
        run.burner.burnResults = c.results;
        EXPECT_EQ(RunOneDisc(run.engine, args, OneDiscWork::Burn), JobResult::Completed);
        run.CheckQuiet();
        const auto events = run.Events();
        EXPECT_EQ(Count(events, "b:BurnFromFile"), c.burns);
        // The refused disc goes its way as any failed disc: to the eject ramp.
        EXPECT_EQ(Count(events, "HeldToEject/3"), c.rejected);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), c.end);
    }
}

TEST(RefusalRun, BurnAndPrintStopsAtARefusalEveryBlankWouldMeetAndPrintsTheRefusedDisc) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EngineScenario run;
        BurnJobArguments args;
        args.context = EngineScenario::kContext;
        args.bufferSize = 4096;
        args.mode = 1;
        args.quantity = 4;
        args.continuous = c.continuous;
        args.ejectBadDiscs = true;
        args.robot = run.RobotRecord();
        args.disc = run.DiscRecord();
        run.robot.left = 4;
        run.burner.burnResults = c.results;
        EXPECT_EQ(run.engine.RunPipelined(args, PipelineWork::Burn, {}, {}, {}), JobResult::Completed);
        run.CheckQuiet();
        const auto events = run.Events();
        EXPECT_EQ(Count(events, "b:BurnFromFile"), c.burns);
        // The refused disc still leaves the burner, gets its failure label and goes to the
        // eject ramp; no further blank is taken.
        EXPECT_EQ(Count(events, "PrinterToEject/3"), c.rejected);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), c.end);
    }
}

}  // namespace
}  // namespace jobtest
