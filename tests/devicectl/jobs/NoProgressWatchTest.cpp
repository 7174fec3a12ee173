// The watch of a job's waits, on the manual clock: a wait in which no worker reports anything
// for the limit asks the user once per period, with what it waits for; Abort gives the wait up,
// Continue waits a period more, and a wait that ends while asked closes its question. A worker
// that keeps reporting is never asked about, however long its step.
#include <gtest/gtest.h>

#include <functional>

#include "devicectl/exports/CallbackProtocol.h"
#include "tests/devicectl/jobs/EngineScenario.h"

namespace jobtest {
namespace {

constexpr std::uint64_t kLimitMs = JobEngine::kNoProgressLimit.count() * 1000;

struct WaitCase {
    const char* name;
    std::function<std::uint32_t(EngineScenario&)> wait;
    std::function<std::atomic<bool>&(EngineScenario&)> busy;
    std::uint32_t what;       // the value of the question
    std::uint32_t cancelled;  // the wait's result when given up
};

const WaitCase kWaits[] = {
    {"robot move", [](EngineScenario& s) { return s.engine.WaitProgress(EngineScenario::kContext); },
     [](EngineScenario& s) -> std::atomic<bool>& { return s.frames.RobotBusy(); }, NoProgressWait::RobotMove,
     RobotResult::Cancelled},
    {"reset move", [](EngineScenario& s) { return s.engine.WaitResetProgress(EngineScenario::kContext); },
     [](EngineScenario& s) -> std::atomic<bool>& { return s.frames.RobotBusy(); }, NoProgressWait::RobotMove,
     RobotResult::Cancelled},
    {"burner step", [](EngineScenario& s) { return s.engine.WaitDiscProgress(0, EngineScenario::kContext); },
     [](EngineScenario& s) -> std::atomic<bool>& { return s.frames.BurnerBusy(0); }, NoProgressWait::Burner,
     BurnerResult::Cancelled},
    {"reset burner step",
     [](EngineScenario& s) { return s.engine.WaitResetDiscProgress(0, EngineScenario::kContext); },
     [](EngineScenario& s) -> std::atomic<bool>& { return s.frames.BurnerBusy(0); }, NoProgressWait::Burner,
     BurnerResult::Cancelled},
};

TEST(NoProgressWatch, AStuckWaitIsAskedAboutAndEndsAsAnswered) {
    for (const WaitCase& w : kWaits) {
        SCOPED_TRACE(w.name);
        // Abort: the wait is given up after one period, with its line in the event log.
        {
            EngineScenario s;
            s.engine.StoreRecords(s.RobotRecord(), s.DiscRecord(), EngineScenario::kContext);
            w.busy(s).store(true);
            s.caller.answer = AnswerByKind({{RobotEventKind::NoProgressAnswer, CallbackAnswer::Abort}});
            const std::uint64_t began = s.clock.NowMs();
            EXPECT_EQ(w.wait(s), w.cancelled);
            EXPECT_GE(s.clock.NowMs() - began, kLimitMs);
            EXPECT_LT(s.clock.NowMs() - began, kLimitMs + 1000);
            EXPECT_EQ(s.caller.counts["95"], 1);
            EXPECT_EQ(s.caller.counts["98"], 1);
            ASSERT_EQ(s.engineLog.size(), 1u);
            EXPECT_NE(s.engineLog[0].find("no robot move and no burn or print progress"), std::string::npos);
            bool named = false;
            for (const std::string& event : s.Events())
                named = named || event == "95:600:" + std::to_string(w.what);
            EXPECT_TRUE(named);
        }
        // Continue twice, then the step ends while the third question stands: it is closed
        // and the wait gives the step's result.
        {
            EngineScenario s;
            s.engine.StoreRecords(s.RobotRecord(), s.DiscRecord(), EngineScenario::kContext);
            w.busy(s).store(true);
            s.caller.answer = [](std::uint32_t kind, std::uint32_t, int seen) -> std::uint32_t {
                if (kind == RobotEventKind::NoProgressAnswer) return seen < 2 ? 0u : CallbackAnswer::Continue;
                return 1;
            };
            s.caller.onEvent = [&](std::uint32_t kind, std::uint32_t) {
                if (kind == RobotEventKind::NoProgress && s.caller.counts["95"] == 3) w.busy(s).store(false);
            };
            const std::uint64_t began = s.clock.NowMs();
            EXPECT_EQ(w.wait(s) & 0xC0000000u, 0u);
            EXPECT_GE(s.clock.NowMs() - began, 3 * kLimitMs);
            EXPECT_EQ(s.caller.counts["95"], 3);
            EXPECT_EQ(s.caller.counts["96"], 1);
        }
    }
}

// A step that reports, however slowly and however long, is no stuck step: a robot move ticking
// once a minute, a burn reporting its progress once a minute, for half an hour each.
TEST(NoProgressWatch, AStepThatReportsIsNeverAskedAbout) {
    for (const bool burner : {false, true}) {
        SCOPED_TRACE(burner ? "burn" : "move");
        EngineScenario s;
        s.engine.StoreRecords(s.RobotRecord(), s.DiscRecord(), EngineScenario::kContext);
        s.frames.RobotBusy().store(true);
        int ticks = 0;
        bool reporting = false;
        // The job's own ticks (kind 26 while it waits) are no report of a worker; the worker's
        // report comes every 600 of them.
        s.caller.onEvent = [&](std::uint32_t kind, std::uint32_t) {
            if (reporting || kind != RobotEventKind::Tick || ++ticks % 600 != 0) return;
            reporting = true;
            if (burner)
                s.engine.DoDiscProgress(2, 0, DiscEventKind::WriteProgress, 50, 0, EngineScenario::kContext);
            else
                s.engine.DoProgress(2, RobotEventKind::Tick, 0, 60000, EngineScenario::kContext);
            reporting = false;
            if (ticks >= 18000) s.frames.RobotBusy().store(false);
        };
        EXPECT_EQ(s.engine.WaitProgress(EngineScenario::kContext) & 0xC0000000u, 0u);
        EXPECT_EQ(ticks, 18000);
        EXPECT_EQ(s.caller.counts["95"], 0);
        EXPECT_TRUE(s.engineLog.empty());
    }
}

}  // namespace
}  // namespace jobtest
