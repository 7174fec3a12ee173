// A source that changed after a disc of the run was made stops the run before a blank is
// taken for the next disc, in both job kinds that burn blanks: the discs made stay counted
// good, the run ends with the refusal of a source that cannot be read as the run took it, and
// the event log names the file. The sources are looked at before the first blank too, by the
// library and by the caller, which holds the job's record made at GO.

#include <gtest/gtest.h>

#include <algorithm>

#include "devicectl/exports/BurnerResultText.h"
#include "devicectl/jobs/OneDiscJob.h"
#include "platform/burnkit/SourceIdentity.h"
#include "tests/devicectl/jobs/EngineScenario.h"

namespace jobtest::sourceschanged {
namespace {

constexpr const char* kChange =
    "The source (size 10 bytes, now 4) changed since the job started: /data/a.bin";

struct Case {
    const char* name;
    std::deque<std::string> looks;  // what each look before a blank finds, the first one's too
    std::size_t burns;              // blanks burned, of 4
    const char* end;                // kind 89: failed discs and the refusal
};

const Case kCases[] = {
    {"nothing changes", {}, 4, "d89"},
    {"a change before the first disc", {kChange}, 0, "d89:0:0xE0000"},
    {"a change after the first disc", {"", kChange}, 1, "d89:0:0xE0000"},
    {"a change after the third disc", {"", "", "", kChange}, 3, "d89:0:0xE0000"},
};

// A job of `quantity` discs in `mode` that ejects bad discs, with as many blanks in the left
// basket.
BurnJobArguments EjectingJob(EngineScenario& run, int mode, int quantity) {
    BurnJobArguments args;
    args.context = EngineScenario::kContext;
    args.bufferSize = 4096;
    args.mode = mode;
    args.quantity = quantity;
    args.ejectBadDiscs = true;
    args.robot = run.RobotRecord();
    args.disc = run.DiscRecord();
    run.robot.left = quantity;
    return args;
}

std::size_t Count(const std::vector<std::string>& events, const std::string& what) {
    return static_cast<std::size_t>(std::count(events.begin(), events.end(), what));
}

// `looks`: how often the sources were looked at (before each blank only: never after the last).
void ExpectTheRunStopsThere(EngineScenario& run, const Case& c, int looks) {
    const auto events = run.Events();
    EXPECT_EQ(Count(events, "b:BurnFromFile"), c.burns);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), c.end);
    EXPECT_EQ(run.burner.sourceLooks, looks);
    const bool logged = std::any_of(run.engineLog.begin(), run.engineLog.end(), [&](const std::string& line) {
        return line == "Disc " + std::to_string(c.burns + 1) + " not started, the run ends: " + kChange;
    });
    EXPECT_EQ(logged, c.burns < 4);
}

TEST(SourcesChangedJob, OneDiscAtATimeTakesNoBlankForAChangedSource) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EngineScenario run;
        OneDiscArguments args;
        args.job = EjectingJob(run, 1, 4);
        run.burner.sourceChanges = c.looks;
        EXPECT_EQ(RunOneDisc(run.engine, args, OneDiscWork::Burn), JobResult::Completed);
        run.CheckQuiet();
        ExpectTheRunStopsThere(run, c, static_cast<int>(c.burns == 4 ? 4 : c.burns + 1));
        const auto events = run.Events();
        EXPECT_EQ(Count(events, "PickLeftAndHold/3"), c.burns);
        EXPECT_EQ(Count(events, "HeldToEject/3"), 0u);
    }
}

// The burn-and-print run looks before its first blank, and once between discs: at the blank
// gate, with the tray open, right before the move that would take the next blank.
TEST(SourcesChangedJob, BurnAndPrintTakesNoBlankForAChangedSourceAndPrintsTheDiscsMade) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const int looks = static_cast<int>(c.burns == 4 ? 4 : c.burns + 1);
        EngineScenario run;
        const BurnJobArguments args = EjectingJob(run, 1, 4);
        run.burner.sourceChanges = c.looks;
        EXPECT_EQ(run.engine.RunPipelined(args, PipelineWork::Burn, {}, {}, {}), JobResult::Completed);
        run.CheckQuiet();
        ExpectTheRunStopsThere(run, c, looks);
        const auto events = run.Events();
        // Every disc made is printed and goes to the output basket; none to the eject ramp.
        EXPECT_EQ(Count(events, "LeftToBurner/3") + Count(events, "SwapLeft/3"), c.burns);
        EXPECT_EQ(Count(events, "PrinterToEject/3"), 0u);
    }
}

// A run that ends at a source refused for its bytes, which the caller's record made at GO cannot
// see, names the file by its path's number just before the run's end, both kinds of run and
// both reasons; a run that ends at a change the caller sees itself, or at none, sends nothing.
TEST(SourcesChangedJob, ARunEndedAtASourcesBytesNamesTheFileJustBeforeItsEnd) {
    const std::string path = "/sources/a.bin";
    const std::string tag = Number(brisquel::burnkit::PathTag(path));
    for (const bool pipelined : {false, true}) {
        for (const std::uint32_t why : {0u, 1u, 2u}) {
            SCOPED_TRACE(std::string(pipelined ? "burn and print" : "one disc at a time") + ", why " +
                         std::to_string(why));
            EngineScenario run;
            const BurnJobArguments args = EjectingJob(run, 1, 3);
            run.burner.sourceChanges = {"", kChange};
            if (why) run.burner.bytesRefused = {path, why};
            if (pipelined) {
                EXPECT_EQ(run.engine.RunPipelined(args, PipelineWork::Burn, {}, {}, {}),
                          JobResult::Completed);
            } else {
                OneDiscArguments oneDisc;
                oneDisc.job = args;
                EXPECT_EQ(RunOneDisc(run.engine, oneDisc, OneDiscWork::Burn), JobResult::Completed);
            }
            run.CheckQuiet();
            const auto events = run.Events();
            ASSERT_GE(events.size(), 2u);
            EXPECT_EQ(events.back(), "d89:0:0xE0000");
            if (why)
                EXPECT_EQ(events[events.size() - 2], "d98:" + std::to_string(why) + ":" + tag);
            else
                EXPECT_TRUE(std::none_of(events.begin(), events.end(),
                                         [](const std::string& e) { return e.starts_with("d98"); }));
        }
    }
}

// The files a burn run's discs are burned from are taken as the run starts, before its first
// blank is picked and before the caller is first asked for the disc's track list: a file
// changed after GO is then refused on the first disc too. A DVD-video run takes its folder.
TEST(SourcesChangedJob, ABurnRunTakesItsTrackFilesBeforeItsFirstBlank) {
    struct Case {
        const char* name;
        bool pipelined;
        int mode;
        const char* pick;  // the first blank's move
        int takes;
    };
    const Case cases[] = {
        {"one disc at a time, image", false, 1, "PickLeftAndHold/3", 1},
        {"one disc at a time, audio", false, 3, "PickLeftAndHold/3", 1},
        {"burn and print, image", true, 1, "LeftToBurner/3", 1},
        {"burn and print, DVD-video", true, 0, "LeftToBurner/3", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineScenario run;
        const BurnJobArguments args = EjectingJob(run, c.mode, 2);
        if (!c.pipelined) {
            OneDiscArguments oneDisc;
            oneDisc.job = args;
            EXPECT_EQ(RunOneDisc(run.engine, oneDisc, OneDiscWork::Burn), JobResult::Completed);
        } else if (c.mode == 0) {
            EXPECT_EQ(run.engine.RunPipelined(args, PipelineWork::DvdVideo, {}, {}, {}),
                      JobResult::Completed);
        } else {
            EXPECT_EQ(run.engine.RunPipelined(args, PipelineWork::Burn, {}, {}, {}), JobResult::Completed);
        }
        run.CheckQuiet();
        EXPECT_EQ(run.burner.projectTakes, c.takes);
        if (c.takes == 0) continue;
        const auto events = run.Events();
        const auto before = [&](const std::string& event) {
            return static_cast<std::size_t>(std::find(events.begin(), events.end(), event) - events.begin());
        };
        ASSERT_LT(before(c.pick), events.size());
        EXPECT_LE(run.burner.projectTakenAfter, before(c.pick));
        const std::string question = c.mode == 1 ? "d86:1" : "d87:1";
        ASSERT_LT(before(question), events.size());
        EXPECT_LE(run.burner.projectTakenAfter, before(question));
    }
}

// The caller holds the job's sources as they were at GO, which the library took only later: it
// is asked before every blank (kind 97, the disc the blank is for), after the library's own
// look; its No ends the run there, before the blank moves, as the library's own change does.
TEST(SourcesChangedJob, TheCallerIsAskedBeforeEveryBlankAndItsNoTakesNone) {
    struct Case {
        const char* name;
        bool pipelined;
        std::uint32_t refusedFor;  // the disc whose question is answered No; 0: none
        std::size_t burns;
    };
    const Case cases[] = {
        {"one disc at a time, all as at GO", false, 0, 3},
        {"one disc at a time, changed before the first blank", false, 1, 0},
        {"one disc at a time, changed before the third blank", false, 3, 2},
        {"burn and print, all as at GO", true, 0, 3},
        {"burn and print, changed before the first blank", true, 1, 0},
        {"burn and print, changed before the second blank", true, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineScenario run;
        run.caller.showSourceQuestions = true;
        run.caller.answer = [&c](std::uint32_t kind, std::uint32_t code, int) -> std::uint32_t {
            return kind == DiscEventKind::SourcesBeforeBlank && code == c.refusedFor ? 0u : 1u;
        };
        const BurnJobArguments args = EjectingJob(run, 1, 3);
        if (c.pipelined) {
            EXPECT_EQ(run.engine.RunPipelined(args, PipelineWork::Burn, {}, {}, {}), JobResult::Completed);
        } else {
            OneDiscArguments oneDisc;
            oneDisc.job = args;
            EXPECT_EQ(RunOneDisc(run.engine, oneDisc, OneDiscWork::Burn), JobResult::Completed);
        }
        run.CheckQuiet();
        const auto events = run.Events();
        EXPECT_EQ(Count(events, "b:BurnFromFile"), c.burns);
        EXPECT_EQ(events.back(), c.refusedFor ? "d89:0:0xE0000" : "d89");
        // Each question comes before the move that takes its blank.
        const std::string firstPick = c.pipelined ? "LeftToBurner/3" : "PickLeftAndHold/3";
        const auto at = [&](const std::string& event) {
            return static_cast<std::size_t>(std::find(events.begin(), events.end(), event) - events.begin());
        };
        ASSERT_LT(at("d97:1"), events.size());
        if (c.refusedFor == 1) {
            EXPECT_EQ(at(firstPick), events.size()) << "a blank was taken";
            EXPECT_EQ(Count(events, "d86:1"), 0u);
        } else {
            EXPECT_LT(at("d97:1"), at(firstPick));
        }
        if (c.refusedFor != 0) {
            EXPECT_EQ(at("d97:" + std::to_string(c.refusedFor + 1)), events.size()) << "asked past the end";
            const std::string line =
                "Disc " + std::to_string(c.refusedFor) +
                " not started, the run ends: a source is no longer as it was when the job "
                "was started";
            EXPECT_NE(std::find(run.engineLog.begin(), run.engineLog.end(), line), run.engineLog.end());
        } else {
            EXPECT_EQ(at("d97:4"), events.size()) << "asked for a disc not made";
        }
    }
}

}  // namespace
}  // namespace jobtest::sourceschanged
