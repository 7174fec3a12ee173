// The services every job shares: forwarders, waits and the set-up wait for burner 0.

#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "common/Clock.h"
#include "devicectl/exports/UnitWorkerFrames.h"
#include "devicectl/jobs/JobEngine.h"
#include "tests/devicectl/jobs/JobFakes.h"

namespace jobtest {
namespace {

// A clock whose sleeps run a hook (a worker that ends after so many ticks).
class HookClock final : public brisquel::Clock {
public:
    std::uint64_t NowMs() const override { return now_.load(); }
    void SleepFor(std::chrono::milliseconds duration) override {
        now_ += static_cast<std::uint64_t>(duration.count());
        ++sleeps;
        if (onSleep) onSleep(sleeps);
    }
    std::function<void(int)> onSleep;
    int sleeps = 0;

private:
    std::atomic<std::uint64_t> now_{0};
};

struct Services {
    HookClock clock;
    Timeline timeline;
    UnitWorkerFrames frames{4};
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

    Services() {
        caller.expectedDevice = 4;
        caller.expectedContext = 9;
    }
    void WithCaller() { engine.StoreRecords(caller.Robot(), caller.Disc(), 9); }
};

TEST(JobServices, DiscForwarderKeepsTheResultsAJobActsOn) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0, 0},
        {0x20000, 0x20000},
        {0x30000, 0x30000},
        {0x40000000, 0x40000000},
        {0x40000, 0x40000},
        {0x50000, 0x40000},
        {0x80000000, 0x40000},
    };
    Services s;
    s.WithCaller();
    for (const auto& [result, answer] : cases) {
        SCOPED_TRACE(result);
        EXPECT_EQ(s.engine.DoDiscProgress(4, 0, DiscEventKind::WorkerStarting, 0, 0, 9), 1u);
        EXPECT_TRUE(s.frames.BurnerBusy(0).load());
        EXPECT_EQ(s.engine.DoDiscProgress(4, 0, DiscEventKind::WorkerFinished, result, 0, 9), answer);
        EXPECT_FALSE(s.frames.BurnerBusy(0).load());
    }
    EXPECT_TRUE(s.timeline.Entries().empty());  // start and end never reach the caller
}

TEST(JobServices, ForwardersPassEveryOtherEventWithTheCallersAnswer) {
    Services s;
    s.caller.answer = [](std::uint32_t, std::uint32_t, int) { return 0x77u; };
    // Without caller records everything is answered 1.
    EXPECT_EQ(s.engine.DoProgress(4, 41, 9, 0, 9), 1u);
    EXPECT_EQ(s.engine.DoDiscProgress(4, 0, 2, 50, 0, 9), 1u);
    s.WithCaller();
    EXPECT_EQ(s.engine.DoProgress(4, RobotEventKind::WorkerStarting, 0, 0, 9), 1u);
    EXPECT_TRUE(s.frames.RobotBusy().load());
    EXPECT_EQ(s.engine.DoProgress(4, 41, 9, 0x101, 9), 0x77u);
    EXPECT_EQ(s.engine.DoProgress(4, RobotEventKind::WorkerFinished, 0, 0, 9), 1u);
    EXPECT_FALSE(s.frames.RobotBusy().load());
    EXPECT_EQ(s.engine.DoDiscProgress(4, 0, 2, 50, 0, 9), 0x77u);
    EXPECT_EQ(s.timeline.Entries(), (std::vector<std::string>{"41:9:257", "d2:50"}));
}

TEST(JobServices, ResetForwardersLetTheCallerAnswerOnlyTheirKinds) {
    // The tick of a moving robot too: a Stop or a quit must not wait for a robot that does not
    // stop.
    const std::set<std::uint32_t> answerable{26, 28, 31, 32, 37, 41, 42, 43, 44, 45, 46,
                                             47, 48, 50, 51, 52, 54, 55, 56, 57, 60, 63};
    Services s;
    s.WithCaller();
    s.caller.answer = [](std::uint32_t, std::uint32_t, int) { return 0u; };
    for (std::uint32_t kind = 26; kind <= 64; ++kind) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(s.engine.DoResetProgress(4, kind, 0, 0, 9), answerable.count(kind) ? 0u : 1u);
        EXPECT_EQ(s.engine.DoResetDiscProgress(4, 0, kind, 0, 0, 9), kind == 28 ? 0u : 1u);
    }
    EXPECT_EQ(s.timeline.Entries().size(), 2u * (64 - 26 + 1));  // every one was delivered
    EXPECT_EQ(s.engine.DoResetProgress(4, RobotEventKind::WorkerStarting, 0, 0, 9), 1u);
    EXPECT_TRUE(s.frames.RobotBusy().load());
    EXPECT_EQ(s.engine.DoResetDiscProgress(4, 0, DiscEventKind::WorkerFinished, 0x30000, 0, 9), 0x30000u);
}

// A reset's move ticks with a code of its own, so the caller can let it finish where it gives
// up the waits of a run; a tick without a time (a print's) and the run's ticks keep code 0.
TEST(JobServices, AResetsMoveTicksAsTheResets) {
    Services s;
    s.WithCaller();
    s.engine.DoResetProgress(4, RobotEventKind::Tick, 0, 6000, 9);
    s.engine.DoResetProgress(4, RobotEventKind::Tick, 0, 0, 9);
    s.engine.DoProgress(4, RobotEventKind::Tick, 0, 6000, 9);
    EXPECT_EQ(s.timeline.Entries(), (std::vector<std::string>{"26:1:6000", "26", "26:0:6000"}));
}

TEST(JobServices, WaitProgressTicksUntilTheWorkerEndsOrTheCallerCancels) {
    Services s;
    s.WithCaller();
    s.robot.resultOf[ActionByte::Clear] = 0x1234;
    s.engine.StartAction(ActionByte::Clear, 0);  // leaves its result as the last one
    s.frames.RobotBusy() = true;
    s.clock.onSleep = [&](int sleeps) {
        if (sleeps == 3) s.frames.RobotBusy() = false;
    };
    EXPECT_EQ(s.engine.WaitProgress(9), 0x1234u);
    EXPECT_EQ(s.caller.counts["26"], 3);

    s.frames.RobotBusy() = true;
    s.clock.onSleep = nullptr;
    s.caller.answer = [](std::uint32_t kind, std::uint32_t, int) { return kind == 26 ? 0u : 1u; };
    EXPECT_EQ(s.engine.WaitProgress(9), RobotResult::Cancelled);
    EXPECT_TRUE(s.frames.RobotBusy().load());  // the worker is left to end by itself

    s.clock.sleeps = 0;
    s.clock.onSleep = [&](int sleeps) {
        if (sleeps == 4) s.frames.RobotBusy() = false;
    };
    EXPECT_EQ(s.engine.WaitResetProgress(9), 0x1234u);  // no ticks: nothing to cancel with
    EXPECT_EQ(s.clock.sleeps, 4);
}

TEST(JobServices, WaitDiscProgressReadsTheStatusBeforeTheResult) {
    Services s;
    s.WithCaller();
    s.burner.SetLastResult(0x20000);
    EXPECT_EQ(s.engine.WaitDiscProgress(0, 9), 0x20000u);
    s.robot.statuses = {0x80000000};
    EXPECT_EQ(s.engine.WaitDiscProgress(0, 9), BurnerResult::LinkLost);
    EXPECT_EQ(s.engine.WaitResetDiscProgress(0, 9), BurnerResult::LinkLost);
    EXPECT_TRUE(s.timeline.Entries().empty());  // no ticks
}

TEST(JobServices, SetUpWaitsForBurnerZeroWithMillisecondTicks) {
    {
        Services s;
        s.WithCaller();
        s.burner.trayStatuses = {255, 255, 255, 1};
        EXPECT_TRUE(s.engine.SetUpBurner0(64, RobotEventKind::JobStartBurnAndPrint));
        EXPECT_EQ(s.timeline.Entries(), (std::vector<std::string>{"67", "77", "77:100", "77:200"}));
    }
    {
        Services s;
        s.WithCaller();
        s.burner.trayStatuses = {255};
        s.caller.answer = [](std::uint32_t kind, std::uint32_t, int seen) {
            return kind == 77 && seen == 2 ? 0u : 1u;
        };
        EXPECT_FALSE(s.engine.SetUpBurner0(64, 0));
        EXPECT_EQ(s.timeline.Entries(), (std::vector<std::string>{"77", "77:100", "77:200"}));
    }
    {
        Services s;  // a busy burner is waited for as well
        s.WithCaller();
        s.frames.BurnerBusy(0) = true;
        s.clock.onSleep = [&](int) { s.frames.BurnerBusy(0) = false; };
        EXPECT_TRUE(s.engine.SetUpBurner0(64, 0));
        EXPECT_EQ(s.timeline.Entries(), (std::vector<std::string>{"77"}));
    }
}

TEST(JobServices, ActionBytesHaveNames) {
    EXPECT_STREQ(toString(ActionByte::SwapRight), "SwapRight");
    EXPECT_STREQ(toString(ActionByte::Clear), "Clear");
    EXPECT_STREQ(toString(static_cast<ActionByte>(2)), "?");
    EXPECT_EQ(ActionWord(ActionByte::PickFromBurner, ActionFlags::Continuous), 0xC00001Du);
}

}  // namespace
}  // namespace jobtest
