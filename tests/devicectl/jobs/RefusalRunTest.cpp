// A burn refused for a reason every blank of the run would meet (more data than the medium
// holds, a medium of the wrong kind) ends the run with that disc, in both job kinds that burn
// blanks; a failure of one disc fails that disc only and the run goes on.

#include <gtest/gtest.h>

#include <algorithm>

#include "devicectl/burner/BurnerResultText.h"
#include "devicectl/jobs/OneDiscJob.h"
#include "tests/devicectl/jobs/EngineScenario.h"

namespace jobtest {
namespace {

struct Case {
    const char* name;
    std::uint32_t firstResult;
    bool continuous;
    std::size_t burns;  // blanks burned (or refused) in the run
    const char* end;    // the run's last event: kind 89 with the failed discs and the refusal
};

const Case kCases[] = {
    {"larger than the medium", rondelinectrl::BurnerCode::CapacityTooSmall, false, 1, "d89:1:0x150000"},
    {"wrong kind of medium", rondelinectrl::BurnerCode::ExpectedCd, false, 1, "d89:1:0x160000"},
    {"wrong kind of medium, until empty", rondelinectrl::BurnerCode::ExpectedDvd, true, 1, "d89:1:0x170000"},
    {"larger than the medium, until empty", rondelinectrl::BurnerCode::CapacityTooSmall, true, 1,
     "d89:1:0x150000"},
    {"a failed write of one disc", rondelinectrl::BurnerCode::KitCallFailed, false, 3, "d89:1"},
    {"a failed verify of one disc", rondelinectrl::BurnerCode::VerifyFailed, false, 3, "d89:1"},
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
        args.job.quantity = 3;
        args.job.continuous = c.continuous;
        args.job.ejectBadDiscs = true;
        args.job.robot = run.RobotRecord();
        args.job.disc = run.DiscRecord();
        run.robot.left = 3;
        run.burner.burnResults = {c.firstResult, 0, 0};
        EXPECT_EQ(RunOneDisc(run.engine, args, OneDiscWork::Burn), JobResult::Completed);
        run.CheckQuiet();
        const auto events = run.Events();
        EXPECT_EQ(Count(events, "b:BurnFromFile"), c.burns);
        // The refused disc goes its way as any failed disc: to the eject ramp.
        EXPECT_EQ(Count(events, "HeldToEject/3"), 1u);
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
        args.quantity = 3;
        args.continuous = c.continuous;
        args.ejectBadDiscs = true;
        args.robot = run.RobotRecord();
        args.disc = run.DiscRecord();
        run.robot.left = 3;
        run.burner.burnResults = {c.firstResult, 0, 0};
        EXPECT_EQ(run.engine.RunPipelined(args, PipelineWork::Burn, {}, {}, {}), JobResult::Completed);
        run.CheckQuiet();
        const auto events = run.Events();
        EXPECT_EQ(Count(events, "b:BurnFromFile"), c.burns);
        // The refused disc still leaves the burner, gets its failure label and goes to the
        // eject ramp; no further blank is taken.
        EXPECT_EQ(Count(events, "PrinterToEject/3"), 1u);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), c.end);
    }
}

}  // namespace
}  // namespace jobtest
