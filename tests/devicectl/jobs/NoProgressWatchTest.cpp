// The watch of a job's waits, on the manual clock: a wait in which no worker reports anything
// for the limit asks the user once per period, with what it waits for; Abort gives the wait up,
// Continue waits a period more, and a wait that ends while asked closes its question. A worker
// that keeps reporting is never asked about, however long its step.
#include <gtest/gtest.h>

#include <algorithm>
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
    {"reset tray step",
     [](EngineScenario& s) { return s.engine.WaitResetDiscProgress(0, EngineScenario::kContext); },
     [](EngineScenario& s) -> std::atomic<bool>& { return s.frames.BurnerBusy(0); },
     NoProgressWait::BurnerTray, BurnerResult::Cancelled},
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
            ASSERT_EQ(s.engineLog.size(), 2u);
            EXPECT_NE(s.engineLog[0].find("no robot move and no burn or print progress"), std::string::npos);
            EXPECT_NE(s.engineLog[1].find("The user cancelled the run"), std::string::npos);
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

// A step that makes progress, however slowly and however long, is no stuck step: a burn whose
// bytes grow once a minute, and a wait held by a question the unit put to the user (a unit
// error asked once a minute), for half an hour each.
TEST(NoProgressWatch, AStepThatProgressesIsNeverAskedAbout) {
    for (const bool burner : {false, true}) {
        SCOPED_TRACE(burner ? "burn" : "question to the user");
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
                s.engine.DoDiscProgress(2, 0, DiscEventKind::WriteProgress,
                                        static_cast<std::uint32_t>(ticks / 600), 0, EngineScenario::kContext);
            else
                s.engine.DoProgress(2, RobotEventKind::UnitErrorOther, 3, 0x100, EngineScenario::kContext);
            reporting = false;
            if (ticks >= 18000) s.frames.RobotBusy().store(false);
        };
        EXPECT_EQ(s.engine.WaitProgress(EngineScenario::kContext) & 0xC0000000u, 0u);
        EXPECT_EQ(ticks, 18000);
        EXPECT_EQ(s.caller.counts["95"], 0);
        EXPECT_TRUE(s.engineLog.empty());
    }
}

// What only ticks is no progress, however often it ticks: a move that the robot answers
// "busy" for, a silent robot link, a drive call that hangs, a burn stuck at one percent. Each
// is asked about at the limit, naming what the run waits for: the robot, the printer for a
// print, burner 1 for its burn and burner 1's tray for a tray step.
// A clock that moves as the job sleeps, as the manual clock does, and lets the worker's
// report come at its time within the job's sleeps.
class SleepHookClock final : public brisquel::Clock {
public:
    std::uint64_t NowMs() const override { return now_.load(); }
    void SleepFor(std::chrono::milliseconds duration) override {
        now_ += static_cast<std::uint64_t>(duration.count());
        if (onSleep) onSleep();
    }
    std::function<void()> onSleep;

private:
    std::atomic<std::uint64_t> now_{1000};
};

struct TickScenario {
    SleepHookClock clock;
    Timeline timeline;
    UnitWorkerFrames frames{2};
    FakeRobot robot{timeline};
    FakeBurner burner{timeline};
    Caller caller{timeline};
    JobEngine engine{[this] {
        JobEngine::Parts parts;
        parts.frames = &frames;
        parts.robot = &robot;
        parts.burners = {&burner, nullptr, nullptr, nullptr};
        parts.clock = &clock;
        return parts;
    }()};
};

struct TickCase {
    const char* name;
    std::function<void(TickScenario&)> start;  // what the run started before it waits
    bool burnerWait;
    std::function<void(TickScenario&)> tick;  // the worker's report every 10 s
    std::uint32_t what;
};

const TickCase kTicks[] = {
    {"move answered busy", [](TickScenario&) {}, false,
     [](TickScenario& s) {
         s.engine.DoProgress(2, RobotEventKind::Tick, 0, 10000, EngineScenario::kContext);
     },
     NoProgressWait::RobotMove},
    {"silent robot link", [](TickScenario&) {}, false,
     [](TickScenario& s) {
         s.engine.DoProgress(2, RobotEventKind::LinkTimeout, 3, 10000, EngineScenario::kContext);
     },
     NoProgressWait::RobotMove},
    {"print held",
     [](TickScenario& s) { s.engine.StartAction(ActionByte::PrintToOutput, ActionFlags::Counted); }, false,
     [](TickScenario& s) { s.engine.DoProgress(2, RobotEventKind::Tick, 0, 0, EngineScenario::kContext); },
     NoProgressWait::Printer},
    {"burn stuck at one percent",
     [](TickScenario& s) {
         s.engine.StartBurner(BurnerWork::BurnFromFile);
         s.engine.DoDiscProgress(2, 0, DiscEventKind::WriteProgress, 40, 0, EngineScenario::kContext);
     },
     true,
     [](TickScenario& s) {
         s.engine.DoDiscProgress(2, 0, DiscEventKind::WriteProgress, 40, 0, EngineScenario::kContext);
     },
     NoProgressWait::Burner},
    {"tray that does not move", [](TickScenario& s) { s.engine.StartBurner(BurnerWork::Eject); }, true,
     [](TickScenario& s) {
         s.engine.DoDiscProgress(2, 0, DiscEventKind::SlowStep, 1, 10000, EngineScenario::kContext);
     },
     NoProgressWait::BurnerTray},
};

TEST(NoProgressWatch, TicksAreNoProgressAndTheQuestionNamesWhatTheRunWaitsFor) {
    for (const TickCase& c : kTicks) {
        SCOPED_TRACE(c.name);
        TickScenario s;
        s.engine.StoreRecords(s.caller.Robot(), s.caller.Disc(), EngineScenario::kContext);
        c.start(s);
        std::atomic<bool>& busy = c.burnerWait ? s.frames.BurnerBusy(0) : s.frames.RobotBusy();
        busy.store(true);
        s.caller.answer = AnswerByKind({{RobotEventKind::NoProgressAnswer, CallbackAnswer::Abort}});
        std::uint64_t lastReport = s.clock.NowMs();
        int reports = 0;
        const std::uint64_t began = s.clock.NowMs();
        s.clock.onSleep = [&] {
            // A watch that never asks would wait for ever: the step ends after three limits.
            if (s.clock.NowMs() - began >= 3 * kLimitMs) busy.store(false);
            if (s.clock.NowMs() - lastReport < 10000) return;
            lastReport = s.clock.NowMs();
            ++reports;
            c.tick(s);
        };
        const std::uint32_t result = c.burnerWait ? s.engine.WaitDiscProgress(0, EngineScenario::kContext)
                                                  : s.engine.WaitProgress(EngineScenario::kContext);
        s.clock.onSleep = {};
        EXPECT_EQ(result, c.burnerWait ? BurnerResult::Cancelled : RobotResult::Cancelled);
        EXPECT_GE(s.clock.NowMs() - began, kLimitMs);
        EXPECT_LT(s.clock.NowMs() - began, kLimitMs + 1000);
        EXPECT_GE(reports, 59);
        EXPECT_EQ(s.caller.counts["95"], 1);
        const std::string asked = "95:600:" + std::to_string(NoProgressWait::OfBurner(c.what, 0));
        const std::vector<std::string> events = s.timeline.Entries();
        EXPECT_NE(std::find(events.begin(), events.end(), asked), events.end()) << asked;
        // The worker of the wait given up is told to stop at its next tick (a move's wait, a
        // link's retries, a drive call); once it has ended, the next worker's ticks reach the
        // user again.
        const auto nextTick = [&] {
            return c.burnerWait ? s.engine.DoDiscProgress(2, 0, DiscEventKind::SlowStep, 3, 100,
                                                          EngineScenario::kContext)
                                : s.engine.DoProgress(2, RobotEventKind::LinkTimeout, 3, 100,
                                                      EngineScenario::kContext);
        };
        EXPECT_EQ(nextTick(), 0u);
        if (c.burnerWait)
            s.engine.DoDiscProgress(2, 0, DiscEventKind::WorkerFinished, 0, 0, EngineScenario::kContext);
        else
            s.engine.DoProgress(2, RobotEventKind::WorkerFinished, 0, 0, EngineScenario::kContext);
        EXPECT_EQ(nextTick(), 1u);
        busy.store(false);
    }
}

// A wait given up just as its worker ended leaves no mark behind: the next worker's ticks (a
// reset's move, the next tray step) reach the user, not an answer meant for the one that ended.
TEST(NoProgressWatch, AWaitGivenUpAsItsWorkerEndedLeavesNoMark) {
    for (const WaitCase& w : kWaits) {
        SCOPED_TRACE(w.name);
        EngineScenario s;
        s.engine.StoreRecords(s.RobotRecord(), s.DiscRecord(), EngineScenario::kContext);
        w.busy(s).store(true);
        // The worker ends as the user presses Cancel on the question.
        s.caller.onEvent = [&](std::uint32_t kind, std::uint32_t) {
            if (kind == RobotEventKind::NoProgressAnswer) w.busy(s).store(false);
        };
        s.caller.answer = AnswerByKind({{RobotEventKind::NoProgressAnswer, CallbackAnswer::Abort}});
        EXPECT_EQ(w.wait(s), w.cancelled);
        const bool burner = &w.busy(s) != &s.frames.RobotBusy();
        const std::uint32_t nextTick =
            burner ? s.engine.DoDiscProgress(2, 0, DiscEventKind::SlowStep, 3, 100, EngineScenario::kContext)
                   : s.engine.DoProgress(2, RobotEventKind::Tick, 0, 0, EngineScenario::kContext);
        EXPECT_EQ(nextTick, 1u);
    }
}

}  // namespace
}  // namespace jobtest
