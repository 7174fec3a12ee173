// The pipelined burn-and-print run on the scripted robot and burner: each scenario compared
// as its whole timeline (caller events, robot actions, burner starts, tray commands).

#include <gtest/gtest.h>

#include <sstream>

#include "common/Clock.h"
#include "devicectl/exports/UnitWorkerFrames.h"
#include "devicectl/jobs/JobEngine.h"
#include "tests/devicectl/jobs/JobFakes.h"

namespace jobtest {
namespace {

std::vector<std::string> Tokens(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string token; in >> token;) {
        if (token != "|") out.push_back(token);
    }
    return out;
}

struct Scenario {
    brisquel::ManualClock clock;
    Timeline timeline;
    UnitWorkerFrames frames{2};
    FakeRobot robot{timeline};
    FakeBurner burner{timeline};
    Caller caller{timeline};
    int printsSent = 0;
    JobEngine engine{[this] {
        JobEngine::Parts parts;
        parts.frames = &frames;
        parts.robot = &robot;
        parts.burners = {&burner, nullptr, nullptr, nullptr};
        parts.clock = &clock;
        parts.addPrintsSent = [this](int delta) { printsSent += delta; };
        return parts;
    }()};
    BurnJobArguments args;
    bool withRobotRecord = true;
    bool withDiscRecord = true;

    Scenario() {
        args.context = 0xC0FFEE;
        args.bufferSize = 4096;
        args.mode = 1;
        args.quantity = 1;
    }

    std::uint32_t Go(PipelineWork work = PipelineWork::Burn, const DvdVideoArguments& dvd = {}) {
        if (withRobotRecord) args.robot = caller.Robot();
        if (withDiscRecord) args.disc = caller.Disc();
        const std::uint32_t result = engine.RunPipelined(args, work, dvd);
        EXPECT_EQ(caller.misaddressed, 0);
        EXPECT_FALSE(frames.RobotBusy().load());
        EXPECT_FALSE(frames.BurnerBusy(0).load());
        return result;
    }
    std::vector<std::string> Events() { return timeline.Entries(); }
};

// One blank per position, all good: the shape every other scenario varies.
constexpr const char* kQuantityOne =
    "67 | 32 80:1:1 78 b:Eject LeftToBurner/3 26 d86:1 b:BurnFromFile"
    " | 78 b:Eject BurnerToPrinter/3 81 26 b:Load 83 tf PrintToOutput/3 84 26 80:2:1"
    " | b:Load EndOfRun/3 26 d89";

TEST(PipelinedJob, QuantityOneLoadsThenTakesOutAndPrints) {
    Scenario run;
    run.args.burn = {0, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(run.Go(), JobResult::Completed);
    EXPECT_EQ(run.Events(), Tokens(kQuantityOne));
    EXPECT_EQ(run.printsSent, -1);  // the caller's own hand-off did not count here
    EXPECT_EQ(run.burner.createdWith, 4096u);
}

TEST(PipelinedJob, QuantityThreeWithSecondDiscFailing) {
    struct Case {
        bool ejectBad;
        const char* expected;
    };
    const Case cases[] = {
        {false,
         "67 | 32 80:1:3 78 b:Eject LeftToBurner/3 26 d86:1 b:BurnFromFile"
         " | 80:2:3 78 b:Eject SwapLeft/3 81 26 d86:1 b:BurnFromFile 83 tf PrintToOutput/3 84 26 80:2:3"
         " BetweenDiscs/3 26"
         " | 80:3:3 78 b:Eject SwapLeft/3 81:0x40000 26 d86:1 b:BurnFromFile 83 tf PrintToOutput/3 84 26 80:3:3"
         " BetweenDiscs/3 26"
         " | 78 b:Eject BurnerToPrinter/3 81 26 b:Load 83 tf PrintToOutput/3 84 26 80:4:3"
         " | b:Load EndOfRun/3 26 d89:1"},
        {true,
         "67 | 32 80:1:3 78 b:Eject LeftToBurner/3 26 d86:1 b:BurnFromFile"
         " | 80:2:3 78 b:Eject SwapLeft/3 81 26 d86:1 b:BurnFromFile 83 tf PrintToOutput/3 84 26 80:2:3"
         " BetweenDiscs/3 26"
         " | 80:3:3 78 b:Eject SwapLeft/3 81:0x40000 26 d86:1 b:BurnFromFile 83 tf Print/3 84 26 80:3:3"
         " PrinterToEject/3 26 BetweenDiscs/3 26"
         " | 78 b:Eject BurnerToPrinter/3 81 26 b:Load 83 tf PrintToOutput/3 84 26 80:4:3"
         " | b:Load EndOfRun/3 26 d89:1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ejectBad);
        Scenario run;
        run.args.quantity = 3;
        run.args.ejectBadDiscs = c.ejectBad;
        run.burner.burnResults = {0, 0x40000, 0};
        EXPECT_EQ(run.Go(), JobResult::Completed);
        EXPECT_EQ(run.Events(), Tokens(c.expected));
        EXPECT_EQ(run.printsSent, -3);
    }
}

}  // namespace
}  // namespace jobtest
