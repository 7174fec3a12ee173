// Disc to disc on the scripted robot and burner 0 with a scripted external drive: the
// source phase, the reset and its retries, the tracks handed to burner 0 and the burn job.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "devicectl/jobs/OneDiscJob.h"
#include "devicectl/jobs/TwinplateJob.h"
#include "tests/devicectl/jobs/EngineScenario.h"

namespace jobtest {
namespace {

// The external drive: its worker ends inside the start, reporting as device 5 does.
class FakeSource final : public SourceDrive {
public:
    explicit FakeSource(Timeline& timeline) : timeline_(timeline) {}

    // These results are the script of the drive: a test sets them before Go, and the calls below
    // hand them on unchanged. Zero stands for success in the eject and grab results.
    bool createResult = true;
    std::uint32_t ejectResult = 0;
    std::uint32_t grabResult = 0;
    bool destroyed = false;

    bool Create(std::int32_t entry, std::uint32_t bufferSize) override {
        timeline_.Add("x:Create:" + std::to_string(entry) + ":" + std::to_string(bufferSize));
        return createResult;
    }
    void Destroy() override {
        timeline_.Add("x:Destroy");
        destroyed = true;
    }
    WorkerStart Eject(const DiscCallbackRecord& record, std::uintptr_t context) override {
        timeline_.Add("x:Eject");
        return Run(record, context, ejectResult);
    }
    WorkerStart GrabTracks(const DiscCallbackRecord& record, std::uintptr_t context,
                           const std::string& target, int safe) override {
        timeline_.Add("x:GrabTracks:" + target + ":" + std::to_string(safe));
        // One progress event of 50 is sent in the middle of the grab. It appears in the timeline
        // as d1:50 and shows that the source's events are passed on to the caller.
        record.Call(kExternalDevice, 0, DiscEventKind::ReadProgress, 50, 0, context);
        return Run(record, context, grabResult);
    }
    // Every field is derived from the track number, so a value handed on for the wrong track or in
    // the wrong place is visible. Track 7 alone has a size above 32 bits, to fill the high half
    // too.
    SourceTrack Track(std::int32_t track) override {
        SourceTrack t;
        t.file = "f" + std::to_string(track);
        t.second = "s" + std::to_string(track);
        t.third = "t" + std::to_string(track);
        t.mode = track % 3;
        t.session = 1;
        t.size = track == 7 ? 0x123456789ull : static_cast<std::uint64_t>(track) * 2048;
        return t;
    }
    std::uint32_t LastResult() const override { return last_; }
    // Nothing is left to wait for, since Run has sent the finish event before the start call
    // returns.
    void WaitForWorker() override {}

private:
    // Plays a whole worker in the caller's thread: start event, finish event, then the report that
    // it was started. Code under test thus sees the finish before it sees the return value.
    WorkerStart Run(const DiscCallbackRecord& record, std::uintptr_t context, std::uint32_t result) {
        record.Call(kExternalDevice, 0, DiscEventKind::WorkerStarting, 0, 0, context);
        // What is kept is the answer of the record's callback to the finish event, not the result
        // passed in, so the record given by the job decides what LastResult tells.
        last_ = record.Call(kExternalDevice, 0, DiscEventKind::WorkerFinished, result, 0, context);
        return WorkerStart::Started;
    }

    Timeline& timeline_;
    std::uint32_t last_ = 0;
};

struct TwinplateScenario : EngineScenario {
    // The timeline belongs to the base class, which is constructed before this member, so the
    // reference is valid. Sharing it puts the drive's steps in one order with those of the robot
    // and the burner.
    FakeSource source{timeline};
    std::atomic<bool> sourceBusy{false};
    std::deque<std::uint32_t> resets{1};  // results of the resets; the last repeats
    std::vector<std::string> tracksSet;
    TwinplateArguments args;

    TwinplateScenario() {
        args.job.context = kContext;
        args.job.bufferSize = 4096;
        args.job.quantity = 1;
        args.job.burn = {0, 1, 0, 0, 0, 0, 0, 0, 0};
        args.job.safeGrabbing = 4;
        args.sourceDrive = 3;
        args.grabTarget = "/img";
    }

    // Runs the job with every outside part replaced by a recording one, then checks what must hold
    // after success and failure alike: the source drive is destroyed and no busy flag of the
    // source, the robot or burner 0 stays set.
    std::uint32_t Go() {
        // The records are made here and not in the constructor, so a test can still change
        // withRobotRecord after constructing the scenario.
        args.job.robot = RobotRecord();
        args.job.disc = DiscRecord();
        TwinplateParts parts;
        parts.engine = &engine;
        parts.source = &source;
        parts.sourceBusy = &sourceBusy;
        parts.reset = [this](std::uintptr_t context, const RobotCallbackRecord&, const DiscCallbackRecord&) {
            EXPECT_EQ(context, kContext);
            timeline.Add("reset");
            const std::uint32_t result = resets.front();
            // The last result stays in the queue and serves all further resets, so {0} means that
            // every reset fails. The queue must never be empty, as front() is read each time.
            if (resets.size() > 1) resets.pop_front();
            return result;
        };
        parts.reconnect = [this] {
            timeline.Add("reconnect");
            return 0x0102u;
        };
        // The size arrives as two 32-bit halves, low first, and is written in hexadecimal. The
        // line keeps the order of the arguments for comparison.
        parts.setTrackInfo = [this](std::int32_t track, const std::string& file, const std::string& second,
                                    const std::string& third, std::int32_t mode, std::int32_t session,
                                    std::uint32_t low, std::uint32_t high) {
            char text[128];
            std::snprintf(text, sizeof text, "%d %s %s %s %d %d %X %X", track, file.c_str(), second.c_str(),
                          third.c_str(), mode, session, low, high);
            tracksSet.emplace_back(text);
        };
        // Both ways to burn use the scenario's own engine, so their moves land in the same
        // timeline after the source phase. args.print selects between them.
        parts.burnAndPrint = [this](const BurnJobArguments& burn) {
            return engine.RunPipelined(burn, PipelineWork::Burn, {});
        };
        parts.burnOnly = [this](const BurnJobArguments& burn) {
            OneDiscArguments one;
            one.job = burn;
            return RunOneDisc(engine, one, OneDiscWork::Burn);
        };
        const std::uint32_t result = RunTwinplate(parts, args);
        EXPECT_FALSE(sourceBusy.load());
        EXPECT_TRUE(source.destroyed);
        EXPECT_FALSE(frames.RobotBusy().load());
        EXPECT_FALSE(frames.BurnerBusy(0).load());
        return result;
    }
    // The devices the caller's events carried, by event: 5 for the external drive's.
    std::vector<std::int32_t> DeviceOf(const std::vector<std::string>& kinds) {
        std::vector<std::int32_t> out;
        const auto events = Events();
        std::size_t n = 0;
        for (const auto& entry : events) {
            // Caller events are "75", "d92": a number, or d and a number.
            const std::size_t at = entry[0] == 'd' ? 1 : 0;
            // Device numbers exist only for events that reached the caller. Entries such as reset,
            // x:Eject or b:Load must not advance the index; the size test covers an entry that is
            // just the letter d.
            if (entry.size() <= at || !std::isdigit(static_cast<unsigned char>(entry[at]))) continue;
            if (std::find(kinds.begin(), kinds.end(), entry) != kinds.end())
                out.push_back(caller.devices.at(n));
            // Counted for events that were not asked for as well, since they too have an entry in
            // caller.devices.
            ++n;
        }
        return out;
    }
};

// The steps of a source phase that succeeds: 3 is the drive entry, 1 the buffer size given to the
// source (not the job's 4096), and 4 the job's safeGrabbing value. The drive is destroyed before
// the unit is reset.
constexpr const char* kSourcePhase = "75 x:Create:3:1 x:Eject d92 x:GrabTracks:/img:4 d1:50 x:Destroy";

TEST(TwinplateJob, BurnOnlyVariantInModeSeven) {
    TwinplateScenario run;
    EXPECT_EQ(run.Go(), JobResult::Completed);
    EXPECT_EQ(run.Events(),
              Words(std::string(kSourcePhase) +
                    " reset | 79:1:1 78 PickLeftAndHold/3 b:Eject 26 78 HeldToBurner/3 26 b:BurnFromFile"
                    " BurnerToOutput/3 26 | b:Load EndOfRun/3 26 d89"));
    // The source's events reached the caller as the external drive; the unit's as the unit (and
    // the question before the blank, not in the timeline).
    EXPECT_EQ(run.caller.devices.size(), 12u);
    EXPECT_EQ(run.DeviceOf({"d92", "d1:50"}), (std::vector<std::int32_t>{5, 5}));
    // Four numbers for three kinds, because 78 occurs twice in the run.
    EXPECT_EQ(run.DeviceOf({"75", "78", "d89"}), (std::vector<std::int32_t>{2, 2, 2, 2}));
    EXPECT_EQ(run.burner.setups, (std::vector<std::string>{"InitBurn 1,0,0,0,0,0,0,4"}));
}

TEST(TwinplateJob, PrintVariantRunsTheBurnAndPrintSequence) {
    TwinplateScenario run;
    run.args.print = true;
    EXPECT_EQ(run.Go(), JobResult::Completed);
    EXPECT_EQ(run.Events(),
              Words(std::string(kSourcePhase) +
                    " reset | 32 80:1:1 b:Eject 78 LeftToBurner/3 26 78 b:BurnFromFile"
                    " | 78 b:Eject BurnerToPrinter/3 81 26 tf b:Load 83 tf PrintToOutput/3 84 26 80:2:1"
                    " | b:Load EndOfRun/3 26 d89"));
}

TEST(TwinplateJob, HundredTracksWithTheirSizesInHalves) {
    TwinplateScenario run;
    EXPECT_EQ(run.Go(), JobResult::Completed);
    ASSERT_EQ(run.tracksSet.size(), 100u);
    EXPECT_EQ(run.tracksSet[0], "0 f0 s0 t0 0 1 0 0");
    // 0x123456789 does not fit in 32 bits: the low half is 23456789 and the high half 1. The mode
    // is 7 % 3 = 1.
    EXPECT_EQ(run.tracksSet[7], "7 f7 s7 t7 1 1 23456789 1");
    // The last track is number 99, with 99 * 2048 = 202752 = 0x31800 bytes, which leaves the high
    // half zero.
    EXPECT_EQ(run.tracksSet[99], "99 f99 s99 t99 0 1 31800 0");
}

TEST(TwinplateJob, InsertAnsweredZeroEndsWithZeroAndTheUnitSpeaksAsItselfAgain) {
    TwinplateScenario run;
    run.caller.answer = AnswerByKind({{92, 0}});
    EXPECT_EQ(run.Go(), JobResult::Failed);
    // After the refusal nothing is read and the unit is not reset, but the drive is still
    // destroyed.
    EXPECT_EQ(run.Events(), Words("75 x:Create:3:1 x:Eject d92 x:Destroy"));
    EXPECT_EQ(run.caller.devices, (std::vector<std::int32_t>{2, 5}));

    // The next job's events carry the unit's own index.
    OneDiscArguments next;
    // A plain job on the same engine shows whether the external drive's index was taken back; an
    // index left in place would give 5 here.
    next.job.context = TwinplateScenario::kContext;
    next.job.bufferSize = 1;
    next.job.robot = run.caller.Robot();
    next.job.disc = run.caller.Disc();
    EXPECT_EQ(RunOneDisc(run.engine, next, OneDiscWork::Burn), JobResult::Completed);
    // The list goes on from the first job: 2 and 5 are its events, and the four that follow belong
    // to the second.
    EXPECT_EQ(run.caller.devices, (std::vector<std::int32_t>{2, 5, 2, 2, 2, 2}));
}

TEST(TwinplateJob, SourceFailures) {
    struct Case {
        const char* name;
        bool create;
        std::uint32_t eject, grab;
        const char* expected;
    };
    // Each failure ends the job at its own step: no row reaches the reset, and each ends with
    // x:Destroy, even where the drive could not be made. Only that first row sends d76.
    const Case cases[] = {
        {"the drive cannot be made", false, 0, 0, "75 x:Create:3:1 d76 x:Destroy"},
        {"the tray does not open", true, 0x20000, 0, "75 x:Create:3:1 x:Eject x:Destroy"},
        {"the grab fails", true, 0, 0x40000,
         "75 x:Create:3:1 x:Eject d92 x:GrabTracks:/img:4 d1:50 x:Destroy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwinplateScenario run;
        run.source.createResult = c.create;
        run.source.ejectResult = c.eject;
        run.source.grabResult = c.grab;
        EXPECT_EQ(run.Go(), JobResult::Failed);
        EXPECT_EQ(run.Events(), Words(c.expected));
    }
}

TEST(TwinplateJob, ResetRetries) {
    struct Case {
        const char* name;
        bool robotRecord;
        std::deque<std::uint32_t> resets;
        // The answer to event 94, asked after the second failed reset: 0 requests another attempt,
        // 1 gives up.
        std::uint32_t answer94;
        std::uint32_t result;
        const char* expected;
    };
    // The first failure leads to one reconnect and a second reset without a question. After that
    // the caller decides, or, with no robot record, a third reset is made and is the last. For {0,
    // 0, 1} the third one succeeds and the burn job begins; without the record its events 79 and
    // 78 are missing.
    const Case cases[] = {
        {"fails twice, then succeeds",
         true,
         {0, 0, 1},
         0,
         JobResult::Completed,
         "reset reconnect reset 94 reset | 79:1:1 78"},
        {"the caller gives up", true, {0}, 1, JobResult::Failed, "reset reconnect reset 94"},
        {"nobody to ask: three attempts", false, {0}, 0, JobResult::Failed, "reset reconnect reset reset"},
        {"nobody to ask: the third attempt succeeds",
         false,
         {0, 0, 1},
         0,
         JobResult::Completed,
         "reset reconnect reset reset | PickLeftAndHold/3 b:Eject"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwinplateScenario run;
        run.withRobotRecord = c.robotRecord;
        run.resets = c.resets;
        run.caller.answer = AnswerByKind({{94, c.answer94}});
        EXPECT_EQ(run.Go(), c.result);
        // The part of the timeline from the first reset on, as long as the expectation.
        const auto events = run.Events();
        const auto first = std::find(events.begin(), events.end(), "reset");
        ASSERT_NE(first, events.end());
        const auto expected = Words(c.expected);
        // A row that succeeds lists only the beginning of the burn job, so just that many entries
        // are compared. The minimum keeps the copy inside the timeline if the run stopped sooner.
        const std::vector<std::string> got(
            first, first + std::min<std::ptrdiff_t>(events.end() - first,
                                                    static_cast<std::ptrdiff_t>(expected.size())));
        EXPECT_EQ(got, expected);
        if (c.result == JobResult::Failed) {
            // The comparison above would overlook extra entries, so a failed run must also end
            // exactly where its row ends, with no blank taken afterwards.
            EXPECT_EQ(events.back(), expected.back());
        }
    }
}

}  // namespace
}  // namespace jobtest
