// Every job's moves into burner 0's tray on a tray slow to show open after its eject, and on
// one that never opens: the robot is never sent into a tray that does not read open.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devicectl/jobs/OneDiscJob.h"
#include "tests/devicectl/jobs/EngineScenario.h"
#include "tests/devicectl/jobs/MaintenanceScenario.h"

namespace jobtest {
namespace {

struct GateScenario : EngineScenario {
    explicit GateScenario(int opensAfterReads) {
        burner.trayOpensAfterReads = opensAfterReads;
        robot.burnerTrayOpen = [this] { return burner.TrayOpenNow(); };
    }
    // The moves of the run that reached into the tray, in order.
    std::vector<std::string> TrayMoves() const {
        std::vector<std::string> moves;
        for (const std::uint32_t word : robot.actions) {
            if (ReachesIntoBurnerTray(static_cast<ActionByte>(word & 0xFF)))
                moves.push_back(ActionText(word));
        }
        return moves;
    }
};

BurnJobArguments Burn(std::int32_t mode, std::int32_t quantity, GateScenario& run) {
    BurnJobArguments a;
    a.context = EngineScenario::kContext;
    a.bufferSize = 4096;
    a.mode = mode;
    a.quantity = quantity;
    a.robot = run.RobotRecord();
    a.disc = run.DiscRecord();
    return a;
}

std::uint32_t Pipelined(GateScenario& run, std::int32_t mode, std::int32_t quantity) {
    return run.engine.RunPipelined(Burn(mode, quantity, run), PipelineWork::Burn, {});
}

std::uint32_t OneDisc(GateScenario& run, bool ejectBad) {
    OneDiscArguments a;
    a.job = Burn(1, 2, run);
    a.job.ejectBadDiscs = ejectBad;
    return RunOneDisc(run.engine, a, OneDiscWork::Burn);
}

TEST(BurnerTrayGate, EveryJobKindMovesIntoTheTrayOnlyWhileItReadsOpen) {
    struct Kind {
        const char* name;
        std::function<void(GateScenario&)> script;
        std::function<std::uint32_t(GateScenario&)> go;
        const char* trayMoves;  // with a slow tray, the run completes with these moves
    };
    const Kind kinds[] = {
        {"burn and print",
         {},
         [](GateScenario& r) { return Pipelined(r, 1, 2); },
         "LeftToBurner/3 SwapLeft/3 BurnerToPrinter/3"},
        {"audio burn and print",
         {},
         [](GateScenario& r) { return Pipelined(r, 3, 1); },
         "LeftToBurner/3 BurnerToPrinter/3"},
        {"burn and print, left basket empty",
         [](GateScenario& r) {
             r.robot.left = 0;
             r.robot.right = 5;
             r.caller.answer = AnswerByKind({{RobotEventKind::ActionFailed, CallbackAnswer::InputEmpty}});
         },
         [](GateScenario& r) { return Pipelined(r, 1, 2); },
         "LeftToBurner/3 RightToBurner/3 SwapRight/3 BurnerToPrinter/3"},
        {"burn and print, the drive saw no disc",
         [](GateScenario& r) { r.burner.burnResults = {BurnerResult::NoDisc}; },
         [](GateScenario& r) { return Pipelined(r, 1, 1); },
         "LeftToBurner/3 PickFromBurner/C BurnerToPrinter/3"},
        {"one disc at a time",
         {},
         [](GateScenario& r) { return OneDisc(r, false); },
         "HeldToBurner/3 BurnerToOutput/3 HeldToBurner/3 BurnerToOutput/3"},
        {"one disc at a time, a bad disc to the ramp",
         [](GateScenario& r) { r.burner.burnResults = {BurnerResult::KitCallFailed}; },
         [](GateScenario& r) { return OneDisc(r, true); },
         "HeldToBurner/3 PickFromBurner/3 HeldToBurner/3 BurnerToOutput/3"},
    };
    for (const auto& kind : kinds) {
        for (const int opensAfterReads : {2, -1}) {
            SCOPED_TRACE(std::string(kind.name) +
                         (opensAfterReads < 0 ? ", tray never opens" : ", slow tray"));
            GateScenario run(opensAfterReads);
            if (kind.script) kind.script(run);
            const std::uint32_t result = kind.go(run);
            run.CheckQuiet();
            EXPECT_EQ(run.robot.intoClosedTray, std::vector<std::string>{});
            if (opensAfterReads < 0) {
                EXPECT_EQ(result, JobResult::Failed);
                EXPECT_EQ(run.TrayMoves(), std::vector<std::string>{});
            } else {
                EXPECT_EQ(result, JobResult::Completed);
                EXPECT_EQ(run.TrayMoves(), Words(kind.trayMoves));
            }
        }
    }
}

// A tray that never opens ends every job with one line in the unit's event log saying why; a
// Stop during the wait for it (an answer of 0 to its tick, which carries the time waited) ends
// the job at once, with no such line.
TEST(BurnerTrayGate, TheWaitForTheTraySaysWhyAndHearsStop) {
    const std::string line =
        "The burner's tray did not open: the robot was not sent into it, and the run ends.";
    for (const bool pipelined : {false, true}) {
        for (const bool stop : {false, true}) {
            SCOPED_TRACE(std::string(pipelined ? "burn and print" : "one disc at a time") +
                         (stop ? ", Stop" : ""));
            GateScenario run(-1);
            const std::uint64_t began = run.clock.NowMs();
            bool ticked = false;
            run.caller.answer = [&](std::uint32_t kind, std::uint32_t, int) -> std::uint32_t {
                return kind == RobotEventKind::Tick && stop && run.clock.NowMs() - began >= 2000 ? 0u : 1u;
            };
            run.caller.onEvent = [&](std::uint32_t kind, std::uint32_t) {
                if (kind == RobotEventKind::Tick) ticked = true;
            };
            std::vector<std::string> jobLog;
            const std::uint32_t result =
                pipelined ? run.engine.RunPipelined(Burn(1, 1, run), PipelineWork::Burn, {},
                                                    [&](std::string_view text) { jobLog.emplace_back(text); })
                          : OneDisc(run, false);
            run.CheckQuiet();
            EXPECT_EQ(result, JobResult::Failed);
            EXPECT_EQ(run.TrayMoves(), std::vector<std::string>{});
            std::vector<std::string> said = run.engineLog;
            said.insert(said.end(), jobLog.begin(), jobLog.end());
            EXPECT_EQ(said, stop ? std::vector<std::string>{} : std::vector<std::string>{line});
            const std::uint64_t waited = run.clock.NowMs() - began;
            if (stop) {
                EXPECT_LT(waited, 3000u);
            } else {
                EXPECT_GE(waited, 10000u);
            }
            EXPECT_TRUE(ticked) << "the wait ticks to the caller";
        }
    }
}

// The reset's look into the burner tray: a tray that does not read open after the reset's
// eject gets no pick, and the reset ends with 0 and says why.
TEST(BurnerTrayGate, TheResetPicksFromTheTrayOnlyWhileItReadsOpen) {
    for (const int opensAfterReads : {2, -1}) {
        SCOPED_TRACE(opensAfterReads);
        MaintenanceScenario run;
        run.burner.trayOpensAfterReads = opensAfterReads;
        run.robot.burnerTrayOpen = [&run] { return run.burner.TrayOpenNow(); };
        // A disc in the burner: the reset sends the arm for it.
        run.robot.burnerTrayHasDisc = {true, false};
        run.robot.trayFinishes = {0x00};
        run.Statuses({0x00});
        run.Answers({{RobotEventKind::ActionFailed, CallbackAnswer::InputEmpty}});
        run.printsSent = 0;
        const std::uint32_t result =
            run.jobs.ResetMachine(MaintenanceScenario::kContext, 1, run.Robot(), run.Disc());
        EXPECT_EQ(run.robot.intoClosedTray, std::vector<std::string>{});
        const bool picked =
            std::any_of(run.robot.actions.begin(), run.robot.actions.end(), [](std::uint32_t word) {
                return static_cast<ActionByte>(word & 0xFF) == ActionByte::PickFromBurner;
            });
        const bool said =
            std::find(run.log.begin(), run.log.end(),
                      "The burner's tray did not open: the robot was not sent into it.") != run.log.end();
        EXPECT_EQ(result, opensAfterReads < 0 ? 0u : 1u);
        EXPECT_EQ(picked, opensAfterReads >= 0);
        EXPECT_EQ(said, opensAfterReads < 0);
    }
}

}  // namespace
}  // namespace jobtest
