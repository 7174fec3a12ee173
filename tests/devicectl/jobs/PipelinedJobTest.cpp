// The pipelined burn-and-print run on the scripted robot and burner: each scenario compared
// as its whole timeline (caller events, robot actions, burner starts, tray commands).

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "common/ManualClock.h"
#include "devicectl/exports/UnitWorkerFrames.h"
#include "devicectl/jobs/JobEngine.h"
#include "driver/plugins/common/PortClaimMessage.h"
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
    std::vector<std::string> engineLogged;  // the engine's own event-log lines
    JobEngine engine{[this] {
        JobEngine::Parts parts;
        parts.frames = &frames;
        parts.robot = &robot;
        parts.burners = {&burner, nullptr, nullptr, nullptr};
        parts.clock = &clock;
        parts.addPrintsSent = [this](int delta) { printsSent += delta; };
        parts.log = [this](std::string_view text) { engineLogged.emplace_back(text); };
        return parts;
    }()};
    BurnJobArguments args;
    bool withRobotRecord = true;
    bool withDiscRecord = true;
    LabelOutcomes::Hooks labels;
    std::vector<std::string> logged;

    Scenario() {
        args.context = 0xC0FFEE;
        args.bufferSize = 4096;
        args.mode = 1;
        args.quantity = 1;
    }

    std::uint32_t Go(PipelineWork work = PipelineWork::Burn, const DvdVideoArguments& dvd = {}) {
        if (withRobotRecord) args.robot = caller.Robot();
        if (withDiscRecord) args.disc = caller.Disc();
        const std::uint32_t result = engine.RunPipelined(
            args, work, dvd, [this](std::string_view line) { logged.emplace_back(line); }, labels);
        EXPECT_EQ(caller.misaddressed, 0);
        EXPECT_FALSE(frames.RobotBusy().load());
        EXPECT_FALSE(frames.BurnerBusy(0).load());
        return result;
    }
    std::vector<std::string> Events() { return timeline.Entries(); }
};

// One blank per position, all good: the shape every other scenario varies.
constexpr const char* kQuantityOne =
    "67 | 32 80:1:1 b:Eject 78 LeftToBurner/3 26 78 d86:1 b:BurnFromFile"
    " | 78 b:Eject BurnerToPrinter/3 81 26 tf b:Load 83 tf PrintToOutput/3 84 26 80:2:1"
    " | b:Load EndOfRun/3 26 d89";

TEST(PipelinedJob, QuantityOneLoadsThenTakesOutAndPrints) {
    Scenario run;
    run.args.burn = {0, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(run.Go(), JobResult::Completed);
    EXPECT_EQ(run.Events(), Tokens(kQuantityOne));
    EXPECT_EQ(run.printsSent, -1);  // the caller's own hand-off did not count here
    EXPECT_EQ(run.burner.createdWith, 4096u);
}

// Every move of the run reaches into burner 0's tray: it goes only once the tray reads open.
// A tray slow to show open after its eject is opened once more and watched; one that never
// opens ends the run before the robot is sent into it, with its line.
TEST(PipelinedJob, ASlowTrayGetsNoMoveUntilItReadsOpen) {
    struct Case {
        const char* name;
        int opensAfterReads;
        std::uint32_t result;
        const char* expected;
    };
    const Case cases[] = {
        {"reads open at its third read", 2, JobResult::Completed,
         "67 | 32 80:1:1 b:Eject b:Eject 26:0:1 78 LeftToBurner/3 26 78 d86:1 b:BurnFromFile"
         " | 78 b:Eject BurnerToPrinter/3 81 26 tf b:Load 83 tf PrintToOutput/3 84 26 80:2:1"
         " | b:Load EndOfRun/3 26 d89"},
        {"never reads open", -1, JobResult::Failed, "67 | 32 80:1:1 b:Eject b:Eject 26:0:1 ..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario run;
        run.burner.trayOpensAfterReads = c.opensAfterReads;
        EXPECT_EQ(run.Go(), c.result);
        // The wait for the tray ticks to the caller with the time it has waited, so a Stop ends
        // it; a tray that never opens is waited for 10 s of such ticks.
        std::vector<std::string> expected = Tokens(c.expected);
        if (c.opensAfterReads < 0) {
            expected = Tokens("67 | 32 80:1:1 b:Eject b:Eject 26:0:1");
            for (int ms = 100; ms < 10000; ms += 100) expected.push_back("26:0:" + std::to_string(ms));
        }
        EXPECT_EQ(run.Events(), expected);
        const bool logged =
            std::find(run.logged.begin(), run.logged.end(),
                      "The burner's tray did not open: the robot was not sent into it, and the run ends.") !=
            run.logged.end();
        EXPECT_EQ(logged, c.result == JobResult::Failed);
    }
}

TEST(PipelinedJob, QuantityThreeWithSecondDiscFailing) {
    struct Case {
        bool ejectBad;
        const char* expected;
    };
    const Case cases[] = {
        {false,
         "67 | 32 80:1:3 b:Eject 78 LeftToBurner/3 26 78 d86:1 b:BurnFromFile"
         " | 80:2:3 b:Eject 78 SwapLeft/3 81 26 tf 78 d86:1 b:BurnFromFile 83 tf PrintToOutput/3 84 26 "
         "80:2:3"
         " BetweenDiscs/3 26"
         " | 80:3:3 b:Eject 78 SwapLeft/3 81:0x40000 26 tf 78 d86:1 b:BurnFromFile 83 tf "
         "PrintToOutput/3 "
         "84 "
         "26 "
         "80:3:3"
         " BetweenDiscs/3 26"
         " | 78 b:Eject BurnerToPrinter/3 81 26 tf b:Load 83 tf PrintToOutput/3 84 26 80:4:3"
         " | b:Load EndOfRun/3 26 d89:1"},
        {true,
         "67 | 32 80:1:3 b:Eject 78 LeftToBurner/3 26 78 d86:1 b:BurnFromFile"
         " | 80:2:3 b:Eject 78 SwapLeft/3 81 26 tf 78 d86:1 b:BurnFromFile 83 tf PrintToOutput/3 84 26 "
         "80:2:3"
         " BetweenDiscs/3 26"
         " | 80:3:3 b:Eject 78 SwapLeft/3 81:0x40000 26 tf 78 d86:1 b:BurnFromFile 83 tf Print/3 84 26 "
         "80:3:3"
         " PrinterToEject/3 26 tf BetweenDiscs/3 26"
         " | 78 b:Eject BurnerToPrinter/3 81 26 tf b:Load 83 tf PrintToOutput/3 84 26 80:4:3"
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

// The spooler ends each disc's label job: one the printer's monitor deleted (a jam) makes a
// disc that burned well a failed one, with its event-log line and its count in kind 89; the
// disc keeps its way to the output. A disc whose burn failed is counted once, whatever its
// failure label meets. A label job that never ends is waited for a minute at the end: its
// disc fails too and the job is cancelled; one the spooler cannot tell about is logged, not
// counted.
TEST(PipelinedJob, DiscWhoseLabelJobWasCancelledAtThePrinterFails) {
    namespace bd = brisquel::devicectl;
    constexpr std::int32_t kDeleted = bd::kJobStatusDeleted, kError = bd::kJobStatusError,
                           kProcessing = bd::kJobStatusPrinting, kUnknown = bd::kJobStatusUnknownJob;
    const std::string jam2 =
        "Disc 2 failed: its label (print job 2) was cancelled at the printer before it printed (a paper jam "
        "or a cancelled print).";
    struct Case {
        const char* name;
        std::vector<std::uint32_t> burns;
        std::map<int, std::int32_t> states;  // by job id (n: disc n's label); others printed
        const char* ending;
        std::vector<std::string> logged;
        std::uint64_t minWait;
        std::vector<int> cancelled = {};
    };
    const Case cases[] = {
        {"all printed or forgotten", {0, 0, 0}, {{3, kUnknown}}, "b:Load EndOfRun/3 26 d89", {}, 0},
        {"the second one jammed", {0, 0, 0}, {{2, kDeleted}}, "b:Load EndOfRun/3 26 d89:1", {jam2}, 0},
        {"the first one's label ended in a printer error",
         {0, 0, 0},
         {{1, kError}},
         "b:Load EndOfRun/3 26 d89:1",
         {"Disc 1 failed: its label (print job 1) ended in a printer error."},
         0},
        {"a jam on the failure label of a failed burn",
         {0, 0x40000, 0},
         {{2, kDeleted}},
         "b:Load EndOfRun/3 26 d89:1",
         {},
         0},
        {"a jam beside a failed burn",
         {0, 0x40000, 0},
         {{3, kDeleted}},
         "b:Load EndOfRun/3 26 d89:2",
         {"Disc 3 failed: its label (print job 3) was cancelled at the printer before it printed (a paper "
          "jam "
          "or a cancelled print)."},
         0},
        {"the last one never ends",
         {0, 0, 0},
         {{3, kProcessing}},
         "b:Load EndOfRun/3 26 d89:1",
         {"Disc 3 failed: its label (print job 3) had not printed when the job ended: it was still printing "
          "at the "
          "spooler."},
         60'000,
         {3}},
        {"the spooler cannot be asked about the last one",
         {0, 0, 0},
         {{3, bd::kJobStatusNoSpooler}},
         "b:Load EndOfRun/3 26 d89",
         {"The label of disc 3 (print job 3) could not be checked: the spooler could not be reached when "
          "the job ended."},
         60'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario run;
        run.args.quantity = 3;
        run.burner.burnResults.assign(c.burns.begin(), c.burns.end());
        FakeLabelJobs jobs{c.states};
        run.labels = jobs.Hooks(run.caller);
        jobs.RecordCancels(run.labels);
        const std::uint64_t began = run.clock.NowMs();
        EXPECT_EQ(run.Go(), JobResult::Completed);
        const auto events = run.Events();
        const auto ending = Tokens(c.ending);
        EXPECT_EQ(LastEntries(events, ending.size()), ending);
        EXPECT_EQ(run.logged, c.logged);
        EXPECT_EQ(jobs.cancelled, c.cancelled);
        EXPECT_GE(run.clock.NowMs() - began, c.minWait);
        EXPECT_LT(run.clock.NowMs() - began, c.minWait + 10'000);
        // The discs' way is the run's as ever: every one printed and to the output.
        EXPECT_EQ(std::count(events.begin(), events.end(), "PrintToOutput/3"), 3);
    }
}

}  // namespace
}  // namespace jobtest

namespace jobtest {
namespace {

constexpr std::uint32_t kEmpty = CallbackAnswer::InputEmpty;
constexpr std::uint32_t kContinue = CallbackAnswer::Continue;
constexpr std::uint32_t kAbort = CallbackAnswer::Abort;

// Answers by kind; every other event gets 1.
Caller::Answer AnswerKinds(std::map<std::uint32_t, std::uint32_t> answers) {
    return [answers](std::uint32_t kind, std::uint32_t, int) {
        const auto found = answers.find(kind);
        return found != answers.end() ? found->second : 1u;
    };
}

TEST(PipelinedJob, KioskEjectsEveryDiscAndCyclesTheTrayAtTheEnd) {
    Scenario run;
    run.args.quantity = 2;
    run.args.kiosk = true;
    EXPECT_EQ(run.Go(), JobResult::Completed);
    EXPECT_EQ(run.Events(), Tokens("67 | 32 80:1:2 b:Eject 78 LeftToBurner/3 26 78 d86:1 b:BurnFromFile"
                                   " | 80:2:2 b:Eject 78 SwapLeft/3 81 26 tf 78 d86:1 b:BurnFromFile "
                                   "83 tf Print/3 84 26 80:2:2"
                                   " PrinterToEject/3 26 tf BetweenDiscs/3 26"
                                   " | 78 b:Eject BurnerToPrinter/3 81 26 tf b:Load 83 tf Print/3 84 26 "
                                   "80:3:2 PrinterToEject/3 26 tf"
                                   " | b:Eject b:Load EndOfRun/3 26 d89"));
}

TEST(PipelinedJob, MoveThatFoundThePrintHeldSkipsTheLabelWait) {
    Scenario run;
    run.robot.moveResult = 0x40;
    EXPECT_EQ(run.Go(), JobResult::Completed);
    EXPECT_EQ(run.Events(),
              Tokens("67 | 32 80:1:1 b:Eject 78 LeftToBurner/3 26 78 d86:1 b:BurnFromFile"
                     " | 78 b:Eject BurnerToPrinter/3 81 26 tf b:Load tf PrintToOutput/3 84 26 80:2:1"
                     " | b:Load EndOfRun/3 26 d89"));
}

TEST(PipelinedJob, CountedRunSwitchesBaskets) {
    struct Case {
        const char* name;
        int left, right, quantity;
        const char* expected;
    };
    const Case cases[] = {
        {"left runs empty at a swap", 1, 5, 2,
         "67 | 32 80:1:2 b:Eject 78 LeftToBurner/3 26 78 d86:1 b:BurnFromFile"
         " | 80:2:2 b:Eject 78 SwapLeft/3 41 81 26 Clear/- 26 78 RightToBurnerAfterSwap/3 26 78 "
         "d86:1 "
         "b:BurnFromFile"
         " 83 tf PrintToOutput/3 84 26 80:2:2 BetweenDiscs/3 26"
         " | 78 b:Eject BurnerToPrinter/3 81 26 tf b:Load 83 tf PrintToOutput/3 84 26 80:3:2"
         " | b:Load EndOfRun/3 26 d89"},
        {"left empty from the start, then both", 0, 2, 3,
         "67 | 32 80:1:3 b:Eject 78 LeftToBurner/3 41 26 Clear/- 26 78 RightToBurner/3 26 78 d86:1 "
         "b:BurnFromFile"
         " | 80:2:3 b:Eject 78 SwapRight/3 81 26 tf 78 d86:1 b:BurnFromFile 83 tf PrintToOutput/3 84 "
         "26 "
         "80:2:3"
         " BetweenDiscs/3 26"
         " | 80:3:3 b:Eject 78 SwapRight/3 41 81 26 49 52 78 LeftToBurnerAfterSwap/3 26 78 d86:1 "
         "b:BurnFromFile"
         " 83 tf PrintToOutput/3 84 26 80:3:3 BetweenDiscs/3 26"
         " | 78 b:Eject BurnerToPrinter/3 81 26 tf b:Load 83 tf PrintToOutput/3 84 26 80:4:3"
         " | b:Load EndOfRun/3 26 d89"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario run;
        run.robot.left = c.left;
        run.robot.right = c.right;
        run.args.quantity = c.quantity;
        run.caller.answer = AnswerKinds({{41, kEmpty}, {52, kContinue}});
        // The user refills the left basket when asked.
        run.caller.onEvent = [&run](std::uint32_t kind, std::uint32_t) {
            if (kind == 49) run.robot.left = 5;
        };
        EXPECT_EQ(run.Go(), JobResult::Completed);
        EXPECT_EQ(run.Events(), Tokens(c.expected));
    }
}

// A Stop confirmed as the left basket runs empty: no blank is picked from the right basket. At
// the first position the run ends with nothing made; at a swap the disc it took out is still
// printed, and the run ends after it.
TEST(PipelinedJob, ABasketSwitchPicksNothingAfterAStop) {
    struct Case {
        const char* name;
        int left;
        const char* expected;
    };
    const Case cases[] = {
        {"at the first position", 0,
         "67 | 32 80:1:3 b:Eject 78 LeftToBurner/3 41 26 Clear/- 26 78 | b:Load EndOfRun/3 26 d91 d89"},
        {"at a swap", 1,
         "67 | 32 80:1:3 b:Eject 78 LeftToBurner/3 26 78 d86:1 b:BurnFromFile"
         " | 80:2:3 b:Eject 78 SwapLeft/3 41 81 26 Clear/- 26 78 b:Load 83 tf PrintToOutput/3 84 26 "
         "80:2:3"
         " | b:Load EndOfRun/3 26 d91:1 d89"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario run;
        run.robot.left = c.left;
        run.robot.right = 5;
        run.args.quantity = 3;
        bool stop = false;
        run.caller.onEvent = [&](std::uint32_t kind, std::uint32_t) { stop = stop || kind == 41; };
        run.caller.answer = [&](std::uint32_t kind, std::uint32_t, int) -> std::uint32_t {
            if (kind == 41) return kEmpty;
            return kind == 78 && stop ? 0u : 1u;
        };
        EXPECT_EQ(run.Go(), JobResult::Completed);
        EXPECT_EQ(run.Events(), Tokens(c.expected));
        EXPECT_EQ(run.robot.right, 5) << "nothing picked from the right basket";
    }
}

TEST(PipelinedJob, EmptyBasketsDialogueEndsOnAbortOrLostLink) {
    for (const bool linkLost : {false, true}) {
        SCOPED_TRACE(linkLost);
        Scenario run;
        run.robot.left = 0;
        bool asked = false;
        run.robot.status = [&] { return asked && linkLost ? 0x80000000u : 0x48u; };
        run.caller.onEvent = [&](std::uint32_t kind, std::uint32_t) { asked = asked || kind == 49; };
        run.caller.answer = AnswerKinds({{41, kEmpty}, {52, kAbort}});
        EXPECT_EQ(run.Go(), linkLost ? JobResult::LinkLost : JobResult::Failed);
        EXPECT_EQ(run.Events(),
                  Tokens(std::string("67 | 32 80:1:1 b:Eject 78 LeftToBurner/3 41 26 Clear/- 26 78"
                                     " RightToBurner/3 41 26 49") +
                         (linkLost ? "" : " 52")));
    }
}

TEST(PipelinedJob, ContinuousRunEndsWhenThePickFindsTheInputEmpty) {
    struct Case {
        const char* name;
        int left;
        const char* expected;
    };
    const Case cases[] = {
        {"the swap finds it empty: the burned disc is still printed", 2,
         "67 | 32 80:1:0xFFFFFFFF b:Eject 78 LeftToBurner/C 26 78 d86:1 b:BurnFromFile"
         " | 80:2:0xFFFFFFFF b:Eject 78 SwapLeft/C 81 26 tf 78 d86:1 b:BurnFromFile 83 tf "
         "PrintToOutput/3 "
         "84 "
         "26"
         " BetweenDiscs/3 26"
         " | 80:3:0xFFFFFFFF b:Eject 78 SwapLeft/C 41 81 26 Clear/- 26 b:Load 83 tf PrintToOutput/3 84 "
         "26"
         " | b:Load EndOfRun/3 26 d89"},
        {"nothing to start with", 0,
         "67 | 32 80:1:0xFFFFFFFF b:Eject 78 LeftToBurner/C 41 26 Clear/- 26 b:Load"
         " | b:Load EndOfRun/3 26 d89"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario run;
        run.args.continuous = true;
        run.args.quantity = 99;  // not used
        run.robot.left = c.left;
        run.caller.answer = AnswerKinds({{41, kEmpty}});
        EXPECT_EQ(run.Go(), JobResult::Completed);
        EXPECT_EQ(run.Events(), Tokens(c.expected));
    }
}

// The drive finds no disc: the recovery pick looks into the tray. An empty tray puts the move
// that put the blank in in doubt: read as not done (the burner shows no disc), it is sent
// again and read at once; still not done after its redoes, the user is asked once with the
// move's question (its disc still in the basket), and after Continue the unit is read again:
// the disc burns once it shows there, or the run ends.
TEST(PipelinedJob, NoDiscInTheBurnerIsLookedFor) {
    const std::string start = "67 | 32 80:1:1 b:Eject 78 LeftToBurner/3 26 78 d86:1 b:BurnFromFile";
    const std::string looked = " PickFromBurner/C 41 26 Clear/- 26 EndOfRun/3 26 tf b:Load";
    // Each redo takes a blank: it passes the gate (its Stop poll) first.
    const std::string redo = " 78 b:Eject LeftToBurner/3 26 tf b:Load";
    const std::string rest =
        " 78 d86:1 b:BurnFromFile | 78 b:Eject BurnerToPrinter/3 81 26 tf b:Load 83 tf PrintToOutput/3 84 26 "
        "80:2:1"
        " | b:Load EndOfRun/3 26 d89";
    struct Case {
        const char* name;
        bool discInTray;
        int putInBy;         // the sending of the move that puts the blank in (0: none)
        bool afterContinue;  // the disc shows once the user answered Continue
        std::uint32_t result;
        std::string expected;
        int stopAt = -1;  // the Stop poll answered 0, from 0
    };
    const Case cases[] = {
        {"a disc was there: it counts as failed", true, 0, false, JobResult::Completed,
         start + " PickFromBurner/C 26 | 78 b:Eject BurnerToPrinter/3 81:0x40000 26 tf b:Load 83 tf"
                 " PrintToOutput/3 84 26 80:2:1 | b:Load EndOfRun/3 26 d89:1"},
        {"the tray was empty: the blank is put in again", false, 2, false, JobResult::Completed,
         start + looked + redo + rest},
        {"still empty after the redoes: asked once, the disc shows after Continue", false, 0, true,
         JobResult::Completed,
         start + looked + redo + redo + " 41:0x3000009:4352 44:0x3000009:328 tf b:Load" + rest},
        {"still empty after Continue: the run ends", false, 0, false, JobResult::Failed,
         start + looked + redo + redo + " 41:0x3000009:4352 44:0x3000009:328 tf b:Load"},
        // Stop came before the blank was put in again: the gate takes none, and the run ends
        // with nothing made.
        {"Stop comes before the blank is put in again: none is taken", false, 2, false, JobResult::Completed,
         start + looked + " 78 b:Load EndOfRun/3 26 d91 d89", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario run;
        run.burner.burnResults = {BurnerResult::NoDisc, 0};
        run.robot.burnerTrayHasDisc = {c.discInTray};
        run.caller.answer = [&c](std::uint32_t kind, std::uint32_t, int seen) -> std::uint32_t {
            if (kind == 41) return kEmpty;
            if (kind == 44) return kContinue;
            return kind == 78 && seen == c.stopAt ? 0u : 1u;
        };
        bool continued = false;
        run.caller.onEvent = [&continued](std::uint32_t kind, std::uint32_t) {
            if (kind == 44) continued = true;
        };
        run.burner.holdsDisc = [&] {
            const auto sent =
                std::count_if(run.robot.actions.begin(), run.robot.actions.end(), [](std::uint32_t w) {
                    return (w & 0xFF) == static_cast<std::uint32_t>(ActionByte::LeftToBurner);
                });
            return (c.putInBy > 0 && sent >= c.putInBy) || (c.afterContinue && continued);
        };
        EXPECT_EQ(run.Go(), c.result);
        EXPECT_EQ(run.Events(), Tokens(c.expected));
    }
}

// Stop is asked at the blank gate, once the tray is open, before a move that would take a
// blank (heard then, no blank is taken: the burned disc goes out by a move that takes none),
// as the last position begins (its move takes no blank), and again once a move has taken a
// blank into the burner: a Stop heard then leaves that blank unburned (the disc the swap took
// out is still printed) and puts it where a disc that was not made goes, the output basket, or
// the eject ramp when bad discs are ejected.
TEST(PipelinedJob, StopAnsweredAtEachPositionOfAQuantityThreeRun) {
    const std::string start = "67 | 32 80:1:3 b:Eject 78 LeftToBurner/3 26 78 d86:1 b:BurnFromFile";
    const std::string swap2 =
        " | 80:2:3 b:Eject 78 SwapLeft/3 81 26 tf 78 d86:1 b:BurnFromFile 83 tf PrintToOutput/3 84 26 "
        "80:2:3"
        " BetweenDiscs/3 26";
    const std::string swap3 =
        " | 80:3:3 b:Eject 78 SwapLeft/3 81 26 tf 78 d86:1 b:BurnFromFile 83 tf PrintToOutput/3 84 26 "
        "80:3:3"
        " BetweenDiscs/3 26";
    const std::string last =
        " | 78 b:Eject BurnerToPrinter/3 81 26 tf b:Load 83 tf PrintToOutput/3 84 26 80:4:3";
    // The disc the position takes out is named as itself: disc n printed reads n + 1 of 3.
    const auto lastAfterStop = [](int printed) {
        return " b:Eject 78 BurnerToPrinter/3 81 26 tf b:Load 83 tf PrintToOutput/3 84 26 80:" +
               std::to_string(printed + 1) + ":3";
    };
    const std::string toOutput = " BurnerToOutput/3 26";
    const std::string toRamp = " PickFromBurner/3 26 b:Load HeldToEject/3 26";
    // The stopped run's counts close it (disc kind 91: the discs made, and those left
    // unburned with 0x10000 when they went to the eject ramp), then kind 89.
    const std::string end = " | b:Load EndOfRun/3 26";
    struct Case {
        int stopAt;  // the Stop poll answered 0, counted from 0
        bool ejectBad;
        std::string expected;
        bool blankStopped;
        const char* counts;  // the event-log line of the counts
    };
    const Case cases[] = {
        // Nothing loaded yet: the run ends without moving a disc.
        {0, false, "67 | 32 80:1:3 b:Eject 78" + end + " d91 d89", false,
         "0 discs made, 0 failed, 0 left unburned."},
        {1, false, "67 | 32 80:1:3 b:Eject 78 LeftToBurner/3 26 78" + toOutput + end + " d91:0:1 d89", true,
         "0 discs made, 0 failed, 1 left unburned (to the output basket)."},
        {1, true, "67 | 32 80:1:3 b:Eject 78 LeftToBurner/3 26 78" + toRamp + end + " d91:0:0x10001 d89",
         true, "0 discs made, 0 failed, 1 left unburned (to the eject ramp)."},
        {2, false, start + " | 80:2:3" + lastAfterStop(1) + end + " d91:1 d89", false,
         "1 disc made (to the output basket), 0 failed, 0 left unburned."},
        {3, false,
         start + " | 80:2:3 b:Eject 78 SwapLeft/3 81 26 tf 78 83 tf PrintToOutput/3 84 26 80:2:3" + toOutput +
             end + " d91:1:1 d89",
         true, "1 disc made (to the output basket), 0 failed, 1 left unburned (to the output basket)."},
        {3, true,
         start + " | 80:2:3 b:Eject 78 SwapLeft/3 81 26 tf 78 83 tf PrintToOutput/3 84 26 80:2:3" + toRamp +
             end + " d91:1:0x10001 d89",
         true, "1 disc made (to the output basket), 0 failed, 1 left unburned (to the eject ramp)."},
        {4, false, start + swap2 + " | 80:3:3" + lastAfterStop(2) + end + " d91:2 d89", false,
         "2 discs made (to the output basket), 0 failed, 0 left unburned."},
        // As the last position begins: nothing is left to stop, but the run says it was stopped.
        {6, false, start + swap2 + swap3 + last + end + " d91:3 d89", false,
         "3 discs made (to the output basket), 0 failed, 0 left unburned."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stopAt << (c.ejectBad ? " eject bad" : ""));
        Scenario run;
        run.args.quantity = 3;
        run.args.ejectBadDiscs = c.ejectBad;
        run.caller.answer = [&c](std::uint32_t kind, std::uint32_t, int seen) {
            return kind == 78 && seen == c.stopAt ? 0u : 1u;
        };
        EXPECT_EQ(run.Go(), JobResult::Completed);
        EXPECT_EQ(run.Events(), Tokens(c.expected));
        const std::string said =
            std::string("Stopped: the blank taken into the burner as Stop came was not burned; ") +
            (c.ejectBad ? "it goes to the eject ramp." : "it goes to the output basket, unprinted.");
        EXPECT_EQ(std::count(run.logged.begin(), run.logged.end(), said), c.blankStopped ? 1 : 0);
        ASSERT_FALSE(run.logged.empty());
        EXPECT_EQ(run.logged.back(), std::string("Stopped: ") + c.counts);
    }
}

// A Stop heard at the gate makes the position the run's last, not its disc another one: the
// burned disc it takes out and prints keeps its number, in its label's outcome and in the
// progress the caller is given.
TEST(PipelinedJob, TheDiscPrintedAfterAStopKeepsItsNumber) {
    Scenario run;
    run.args.quantity = 3;
    FakeLabelJobs jobs{{{1, brisquel::devicectl::kJobStatusDeleted}}};
    run.labels = jobs.Hooks(run.caller);
    jobs.RecordCancels(run.labels);
    run.caller.answer = [](std::uint32_t kind, std::uint32_t, int seen) {
        return kind == 78 && seen == 2 ? 0u : 1u;  // at the gate of the second position
    };
    EXPECT_EQ(run.Go(), JobResult::Completed);
    const auto events = run.Events();
    EXPECT_EQ(LastEntries(events, 9),
              Tokens("PrintToOutput/3 84 26 80:2:3 | b:Load EndOfRun/3 26 d91 d89:1"));
    EXPECT_EQ(run.logged,
              (std::vector<std::string>{"Disc 1 failed: its label (print job 1) was cancelled at the printer "
                                        "before it printed (a paper jam or a cancelled print).",
                                        "Stopped: 0 discs made, 1 failed (to the output basket), 0 left "
                                        "unburned."}));
}

TEST(PipelinedJob, FirstPositionThatLoadsNothingEndsTheRunAtOnce) {
    struct Case {
        const char* name;
        bool continuous;
        std::int32_t quantity;
        bool stop;
        const char* expected;
    };
    const Case cases[] = {
        {"counted run of nothing", false, 0, false, "67 | 32 78 | b:Load EndOfRun/3 26 d89"},
        {"continuous run stopped at once", true, 0, true,
         "67 | 32 80:1:0xFFFFFFFF b:Eject 78 | b:Load EndOfRun/3 26 d91 d89"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario run;
        run.args.continuous = c.continuous;
        run.args.quantity = c.quantity;
        if (c.stop) run.caller.answer = AnswerKinds({{78, 0}});
        EXPECT_EQ(run.Go(), JobResult::Completed);
        EXPECT_EQ(run.Events(), Tokens(c.expected));
    }
}

TEST(PipelinedJob, NoBufferFailsBeforeAnyMotion) {
    Scenario run;
    run.args.bufferSize = 0;
    EXPECT_EQ(run.Go(), JobResult::Failed);
    EXPECT_EQ(run.Events(), Tokens("d76"));
    EXPECT_TRUE(run.robot.actions.empty());
}

TEST(PipelinedJob, BurnerThatCannotBeMadeFailsBeforeAnyMotion) {
    Scenario run;
    run.burner.createResult = false;
    EXPECT_EQ(run.Go(), JobResult::Failed);
    EXPECT_EQ(run.Events(), Tokens("d76"));
    EXPECT_TRUE(run.robot.actions.empty());
}

TEST(PipelinedJob, WithoutRobotRecordTheRunCompletesSilently) {
    Scenario run;
    run.withRobotRecord = false;
    EXPECT_EQ(run.Go(), JobResult::Completed);
    EXPECT_EQ(run.Events(), Tokens("b:Eject LeftToBurner/3 d86:1 b:BurnFromFile"
                                   " | b:Eject BurnerToPrinter/3 tf b:Load tf PrintToOutput/3"
                                   " | b:Load EndOfRun/3 d89"));
}

TEST(PipelinedJob, InkDialogueEndsOnAbortOrLostLink) {
    struct Case {
        std::uint32_t status;
        std::uint32_t result;
        const char* expected;
    };
    const Case cases[] = {
        {0x01, JobResult::Failed, "67 32 45 46"},
        {0x02, JobResult::Failed, "67 32 45 47"},
        {0x48, JobResult::Failed, "67 32 45 48"},
        {0x80000000, JobResult::LinkLost, "67 32 45"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        Scenario run;
        run.robot.statuses = {c.status};
        run.caller.answer = AnswerKinds({{32, 0}, {46, kAbort}, {47, kAbort}, {48, kAbort}});
        EXPECT_EQ(run.Go(), c.result);
        EXPECT_EQ(run.Events(), Tokens(c.expected));
        EXPECT_TRUE(run.robot.actions.empty());
    }
}

TEST(PipelinedJob, InkDialogueContinuesTheRun) {
    Scenario run;
    run.caller.answer = AnswerKinds({{32, 0}, {48, kContinue}});
    EXPECT_EQ(run.Go(), JobResult::Completed);
    auto expected = Tokens(kQuantityOne);
    expected.insert(expected.begin() + 2, {"45", "48"});
    EXPECT_EQ(run.Events(), expected);
}

TEST(PipelinedJob, PrinterTrayDialogue) {
    struct Case {
        const char* name;
        std::uint32_t answer56;
        bool linkLost;
        std::uint32_t result;
        const char* tail;
    };
    const Case cases[] = {
        {"abort", kAbort, false, JobResult::Failed, " es 53 56"},
        {"lost link", kContinue, true, JobResult::LinkLost, " es 53"},
        {"continue after the disc was put back", kContinue, false, JobResult::Completed,
         " es 53 56 ls tf PrintToOutput/3 84 26 80:2:1 | b:Load EndOfRun/3 26 d89"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario run;
        // The take-out seen on the printer tray; then the tray check before the print finds none.
        run.robot.trayFinishes = {0x08, 0x00, 0x08};
        bool asked = false;
        run.robot.status = [&] { return asked && c.linkLost ? 0x80000000u : 0x48u; };
        run.caller.onEvent = [&](std::uint32_t kind, std::uint32_t) { asked = asked || kind == 53; };
        run.caller.answer = AnswerKinds({{56, c.answer56}});
        EXPECT_EQ(run.Go(), c.result);
        EXPECT_EQ(run.Events(),
                  Tokens(std::string("67 | 32 80:1:1 b:Eject 78 LeftToBurner/3 26 78 d86:1 b:BurnFromFile"
                                     " | 78 b:Eject BurnerToPrinter/3 81 26 tf b:Load 83 tf") +
                         c.tail));
    }
}

TEST(PipelinedJob, CancelThroughATickEndsTheJob) {
    Scenario run;
    run.caller.answer = [](std::uint32_t kind, std::uint32_t, int seen) {
        return kind == 26 && seen == 1 ? 0u : 1u;
    };
    EXPECT_EQ(run.Go(), JobResult::Failed);
    EXPECT_EQ(run.Events(), Tokens("67 | 32 80:1:1 b:Eject 78 LeftToBurner/3 26 78 d86:1 b:BurnFromFile"
                                   " | 78 b:Eject BurnerToPrinter/3 81 26"));
}

TEST(PipelinedJob, CancelDuringTheClearAfterAnEmptyPickEndsTheJob) {
    // The cancelled wait leaves the robot worker running: the job must not go on and start
    // actions that the robot would never run.
    Scenario run;
    run.args.continuous = true;
    run.robot.left = 0;
    run.caller.answer = [](std::uint32_t kind, std::uint32_t, int seen) -> std::uint32_t {
        if (kind == 41) return kEmpty;
        return kind == 26 && seen == 1 ? 0u : 1u;
    };
    EXPECT_EQ(run.Go(), JobResult::Failed);
    EXPECT_EQ(run.Events(), Tokens("67 | 32 80:1:0xFFFFFFFF b:Eject 78 LeftToBurner/C 41 26 Clear/- 26"));
}

TEST(PipelinedJob, FiftyDiscContinuousRun) {
    Scenario run;
    run.args.continuous = true;
    run.robot.left = 50;
    for (int disc = 1; disc <= 50; ++disc) run.burner.burnResults.push_back(disc % 10 == 0 ? 0x40000 : 0);
    run.caller.answer = AnswerKinds({{41, kEmpty}});
    EXPECT_EQ(run.Go(), JobResult::Completed);
    std::map<std::string, int> counts;
    std::string final89;
    for (const auto& entry : run.Events()) {
        if (!entry.empty() && (std::isdigit(static_cast<unsigned char>(entry[0])) || entry[0] == 'd')) {
            counts[entry.substr(0, entry.find(':'))]++;
        }
        if (entry.starts_with("d89")) final89 = entry;
    }
    const std::map<std::string, int> expected{{"26", 152}, {"32", 1},   {"41", 1},  {"67", 1},
                                              {"78", 101}, {"80", 51},  {"81", 50}, {"83", 50},
                                              {"84", 50},  {"d86", 50}, {"d89", 1}};
    EXPECT_EQ(counts, expected);
    EXPECT_EQ(final89, "d89:5");
    EXPECT_EQ(run.Events().back(), "d89:5");
    EXPECT_EQ(run.printsSent, -50);
}

// A label that the printer never takes (its job stopped or cancelled at the spooler, or simply
// not held in time) fails its disc: logged, sent unprinted to the eject ramp, its job
// cancelled and withdrawn from the printer's daemon so that it cannot print on a later disc;
// the run goes on with the next disc. The printer is read once more after the label is given
// up: a print it holds then is dropped. Whether the label may still come is known by its job:
// one the daemon says went to the printer stays counted as sent (what follows the job drops
// it), as does one whose job the spooler would not cancel; one the daemon never sent there is
// gone, however the printer answers later. A label the spooler completed with no page done
// (its filter was ended half-way) will never come whole: it is given up at once.
TEST(PipelinedJob, LabelThePrinterNeverTakesFailsItsDiscAndTheRunGoesOn) {
    namespace bd = brisquel::devicectl;
    const std::string what = "Disc 2 failed: its label (print job 2) ";
    const std::string late = what + "was not taken by the printer within 180 seconds.";
    const std::string dropped = " The printer held a print after that, which it dropped.";
    struct Case {
        const char* name;
        std::int32_t state;  // of disc 2's label job
        int heldAfter;       // reads after the cancel until the printer holds the label (-1: never)
        bool cancelRefused;
        std::string line;
        std::uint64_t minWait;
        int printsSent = -3;
        std::optional<bool> fed{};   // what the daemon says of the label's job (unset: no hold)
        std::optional<int> pages{};  // the pages its filter reported done (unset: not told)
    };
    // Never "the printer did not hold it" for a label the daemon says went there.
    const std::string wentThere =
        "was stopped at the spooler after it had gone to the printer, which did not print it on this disc. "
        "The "
        "printer drops it after the job.";
    const Case cases[] = {
        {"stopped", bd::kJobStatusUserIntervention, -1, false,
         what + "was stopped at the spooler; the printer did not hold it.", 0},
        {"cancelled", bd::kJobStatusDeleted, -1, false,
         what + "was cancelled at the spooler; the printer did not hold it.", 0},
        {"aborted", bd::kJobStatusError, -1, false,
         what + "was aborted at the spooler; the printer did not hold it.", 0},
        {"stopped; the daemon says it went to the printer, which holds it a moment later",
         bd::kJobStatusUserIntervention, 5, false, what + wentThere, 0, -2, true},
        {"stopped; the daemon never sent it to the printer, which holds something a moment later",
         bd::kJobStatusUserIntervention, 5, false,
         what + "was stopped at the spooler; the printer did not hold it.", 0, -3, false},
        {"never held, and the spooler refuses the cancel, but the daemon never sent it",
         bd::kJobStatusPrinting, -1, true, late, 180'000, -3, false},
        {"never held", bd::kJobStatusPrinting, -1, false, late, 180'000},
        {"held just too late", bd::kJobStatusPrinting, 0, false, late + dropped, 180'000},
        {"never held, and the spooler refuses the cancel", bd::kJobStatusPrinting, -1, true,
         late + " The spooler did not cancel its job, so it may still reach the printer.", 180'000, -2},
        {"aborted, and the spooler refuses to cancel the ended job", bd::kJobStatusError, -1, true,
         what + "was aborted at the spooler; the printer did not hold it.", 0},
        {"completed with no page done (its filter was killed half-way)", bd::kJobStatusPrinted, -1, false,
         what + "was completed at the spooler with 0 pages done: its filter ended before the label's page "
                "was done; the printer did not hold it.",
         0, -3, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario run;
        run.args.quantity = 3;
        FakeLabelJobs jobs{{{2, c.state}}};
        run.labels = jobs.Hooks(run.caller);
        jobs.RecordCancels(run.labels, !c.cancelRefused);
        if (c.fed) {
            run.labels.feed = [&](int id) -> std::optional<bd::LabelFeed> {
                return bd::LabelFeed{.fed = id != 2 || *c.fed};
            };
            jobs.RecordWithdrawals(run.labels, *c.fed);
        }
        if (c.pages)
            run.labels.pagesDone = [&](int id) -> std::optional<int> { return id == 2 ? *c.pages : 1; };
        // Disc 2's label is the only one the printer does not hold (or holds only a moment
        // after it was given up).
        int readsAfterCancel = 0;
        run.robot.status = [&]() -> std::uint32_t {
            if (jobs.handedOff != 2) return 0x48;
            if (jobs.cancelled.empty()) return 0x08;
            return c.heldAfter >= 0 && readsAfterCancel++ >= c.heldAfter ? 0x48 : 0x08;
        };
        const std::uint64_t began = run.clock.NowMs();
        EXPECT_EQ(run.Go(), JobResult::Completed);
        EXPECT_GE(run.clock.NowMs() - began, c.minWait);
        EXPECT_LT(run.clock.NowMs() - began, c.minWait + 10'000);
        EXPECT_EQ(run.logged, std::vector<std::string>{c.line});
        EXPECT_EQ(jobs.cancelled, std::vector<int>{2});
        const auto events = run.Events();
        EXPECT_EQ(std::count(events.begin(), events.end(), "PrintToOutput/3"), 2);
        EXPECT_EQ(std::count(events.begin(), events.end(), "PrinterToEject/3"), 1);
        // Only a print held at the one reading after the label was given up is dropped.
        EXPECT_EQ(std::count(events.begin(), events.end(), "DiscardPrint/-"), c.heldAfter == 0 ? 1 : 0);
        EXPECT_EQ(jobs.withdrawn, c.fed ? std::vector<int>{2} : std::vector<int>{});
        EXPECT_EQ(events.back(), "d89:1");
        EXPECT_EQ(run.printsSent, c.printsSent);
    }
}

// A print sent from elsewhere after the job began reaches the printer ahead of a label (the
// spooler passes one job at a time): the printer holds it while the label is still pending at
// the spooler, so it is dropped with its line and the wait goes on for the label, also when the
// move already reported the print held. Every disc then carries its own label.
TEST(PipelinedJob, PrintHeldWhileTheLabelIsPendingIsDropped) {
    namespace sp = brisquel::spooler;
    const sp::JobInfo outside{12, sp::JobState::Processing, "outside.pdf", false};
    const std::string dropped =
        "Print job 12 (\"outside.pdf\"), not a label of this job, reached the printer ahead of the label of "
        "disc 1: the printer dropped it, so that no disc of the job carries it.";
    for (const std::uint32_t moveResult : {0x00u, 0x40u}) {
        SCOPED_TRACE(moveResult);
        Scenario run;
        run.robot.moveResult = moveResult;
        FakeLabelJobs jobs;
        run.labels = jobs.Hooks(run.caller);
        // The outside print is on its way from the first hand-off until the printer drops it;
        // the label stays pending behind it.
        const auto discarded = [&] {
            return std::count_if(run.robot.actions.begin(), run.robot.actions.end(),
                                 [](std::uint32_t word) { return (word & 0xFF) == 0xDE; });
        };
        run.labels.openJobs = [&] {
            return jobs.handedOff > 0 && discarded() == 0 ? std::vector<sp::JobInfo>{outside}
                                                          : std::vector<sp::JobInfo>{};
        };
        run.labels.jobStatus = [&](int) {
            return discarded() == 0 ? 0 : brisquel::devicectl::kJobStatusPrinted;
        };
        run.robot.status = [&]() -> std::uint32_t { return jobs.handedOff > 0 ? 0x48 : 0x08; };
        EXPECT_EQ(run.Go(), JobResult::Completed);
        EXPECT_EQ(run.logged, std::vector<std::string>{dropped});
        const auto events = run.Events();
        const auto drop = std::find(events.begin(), events.end(), "DiscardPrint/-");
        ASSERT_NE(drop, events.end());
        EXPECT_EQ(std::count(events.begin(), events.end(), "DiscardPrint/-"), 1);
        // Dropped before the disc is printed.
        EXPECT_LT(drop, std::find(events.begin(), events.end(), "PrintToOutput/3"));
        EXPECT_EQ(events.back(), "d89");
    }
}

// While the run holds its printer, what the printer holds is known by its job: a print held
// before the label's job went to the printer is another print, even while the spooler already
// passes the label on (so that the spooler alone would take the print for the label). It is
// dropped, and the label, once it went to the printer, prints on the disc.
TEST(PipelinedJob, PrintHeldBeforeTheLabelWentToThePrinterIsDropped) {
    namespace sp = brisquel::spooler;
    for (const std::uint32_t moveResult : {0x00u, 0x40u}) {
        SCOPED_TRACE(moveResult);
        Scenario run;
        run.robot.moveResult = moveResult;
        FakeLabelJobs jobs{{{1, brisquel::devicectl::kJobStatusPrinting}}};
        run.labels = jobs.Hooks(run.caller);
        const auto discarded = [&] {
            return std::count_if(run.robot.actions.begin(), run.robot.actions.end(),
                                 [](std::uint32_t word) { return (word & 0xFF) == 0xDE; });
        };
        // The label goes to the printer only once the print ahead of it has been dropped; the
        // spooler passes it on until then (the spooler alone would take the print for it).
        run.labels.feed = [&](int) -> std::optional<brisquel::devicectl::LabelFeed> {
            return brisquel::devicectl::LabelFeed{.fed = discarded() > 0};
        };
        run.labels.jobStatus = [&](int) {
            return discarded() > 0 ? brisquel::devicectl::kJobStatusPrinted
                                   : brisquel::devicectl::kJobStatusPrinting;
        };
        run.labels.openJobs = [] { return std::vector<sp::JobInfo>{}; };
        run.robot.status = [&]() -> std::uint32_t { return jobs.handedOff > 0 ? 0x48 : 0x08; };
        EXPECT_EQ(run.Go(), JobResult::Completed);
        EXPECT_EQ(run.logged,
                  std::vector<std::string>{
                      "A print that was not the label of disc 1 reached the printer ahead of it: the "
                      "printer dropped it, so that no disc of the job carries it."});
        const auto events = run.Events();
        EXPECT_EQ(std::count(events.begin(), events.end(), "DiscardPrint/-"), 1);
        EXPECT_LT(std::find(events.begin(), events.end(), "DiscardPrint/-"),
                  std::find(events.begin(), events.end(), "PrintToOutput/3"));
    }
}

// While the run holds its printer, a daemon that tells how a label's document ended may say
// the one the printer holds was cut short on its way (its backend or filter killed half-way),
// and any daemon may say another print or write reached the printer after it was last empty,
// ahead of the label or in its course: that disc is not printed with it. The print is dropped,
// the label withdrawn, the disc fails with the reason and goes unprinted to the eject ramp; the
// other discs print.
TEST(PipelinedJob, ALabelTheDaemonSaysWasCutShortOrNotAloneIsDroppedAndItsDiscFails) {
    namespace bd = brisquel::devicectl;
    namespace dr = brisquel::driver;
    struct Case {
        std::uint32_t disc2;  // the fed reply for disc 2's label
        const char* line;
    };
    const Case cases[] = {
        {dr::kFedToPrinter | dr::kFedTellsEnd | dr::kFedCutShort,
         "Disc 2 failed: its label (print job 2) was cut short on its way to the printer: the printer's "
         "daemon "
         "ended its document before the label's end. The printer held a print after that, which it dropped."},
        {dr::kFedToPrinter | dr::kFedTellsEnd | dr::kFedEndedWhole | dr::kFedDisturbed,
         "Disc 2 failed: its label (print job 2) did not go to the printer alone: the printer's daemon saw "
         "another print or write reach the printer between the last time it was empty and the label's end. "
         "The printer held a print after that, which it dropped."},
        {dr::kFedToPrinter | dr::kFedDisturbed,
         "Disc 2 failed: its label (print job 2) did not go to the printer alone: the printer's daemon saw "
         "another print or write reach the printer between the last time it was empty and the label's end. "
         "The printer held a print after that, which it dropped."},
    };
    for (const Case& c : cases)
        for (const std::uint32_t moveResult : {0x00u, 0x40u}) {
            SCOPED_TRACE(std::to_string(c.disc2) + " " + std::to_string(moveResult));
            Scenario run;
            run.args.quantity = 3;
            run.robot.moveResult = moveResult;
            FakeLabelJobs jobs;
            run.labels = jobs.Hooks(run.caller);
            jobs.RecordCancels(run.labels);
            jobs.RecordWithdrawals(run.labels, true);
            run.labels.feed = [&](int id) -> std::optional<bd::LabelFeed> {
                return bd::LabelFeed::FromReply(
                    id == 2 ? c.disc2 : dr::kFedToPrinter | dr::kFedTellsEnd | dr::kFedEndedWhole);
            };
            // The printer holds each label until it is printed or dropped.
            const auto actions = [&](std::uint8_t action) {
                return std::count_if(run.robot.actions.begin(), run.robot.actions.end(),
                                     [action](std::uint32_t word) { return (word & 0xFF) == action; });
            };
            run.robot.status = [&]() -> std::uint32_t {
                const auto done =
                    actions(0xDE) + actions(static_cast<std::uint8_t>(ActionByte::PrintToOutput));
                return jobs.handedOff > done ? 0x48 : 0x08;
            };
            EXPECT_EQ(run.Go(), JobResult::Completed);
            EXPECT_EQ(run.logged, std::vector<std::string>{c.line});
            const auto events = run.Events();
            EXPECT_EQ(std::count(events.begin(), events.end(), "PrintToOutput/3"), 2);
            EXPECT_EQ(std::count(events.begin(), events.end(), "PrinterToEject/3"), 1);
            EXPECT_EQ(std::count(events.begin(), events.end(), "DiscardPrint/-"), 1);
            EXPECT_EQ(jobs.withdrawn, std::vector<int>{2});
            EXPECT_EQ(events.back(), "d89:1");
        }
}

// The printer jams on disc 2's label, which it held from the end of the label's job until the
// disc was printed. What the library hears of it comes over several looks, in any order: the
// spooler's end of the label's job (cancelled, completed, forgotten, or still printing until a
// later look, as when the next disc's fault comes between) and the daemon's word on the print
// (not printed, or no word at all). Every time disc 2 fails, once, with its reason, and the
// row's count says one failed disc; the other discs print.
TEST(PipelinedJob, AJammedLabelFailsItsDiscWhateverTheOrderOfItsWords) {
    namespace bd = brisquel::devicectl;
    namespace dr = brisquel::driver;
    constexpr std::uint32_t kHeld =
        dr::kFedToPrinter | dr::kFedTellsEnd | dr::kFedEndedWhole | dr::kFedTellsPrint;
    struct Word {
        std::int32_t status;
        std::uint32_t fed;
    };
    struct Case {
        const char* name;
        Word afterItsPrint;  // at the looks right after disc 2's print
        Word later;          // from disc 3's print on
        std::string reason;  // after "Disc 2 failed: its label (print job 2) "
    };
    const std::string jammed = UnprintedLabelWords(bd::LabelFeed::FromReply(kHeld | dr::kFedNotPrinted));
    const Case cases[] = {
        {"cancelled at the spooler with the jam",
         {bd::kJobStatusDeleted, kHeld | dr::kFedNotPrinted},
         {bd::kJobStatusDeleted, kHeld | dr::kFedNotPrinted},
         "was cancelled at the printer before it printed (a paper jam or a cancelled print)."},
        {"the jam's word late, after the next disc's print",
         {bd::kJobStatusPrinting, kHeld},
         {bd::kJobStatusDeleted, kHeld | dr::kFedNotPrinted},
         "was cancelled at the printer before it printed (a paper jam or a cancelled print)."},
        {"completed, the jam heard with the printer's done",
         {bd::kJobStatusPrinted, kHeld | dr::kFedNotPrinted},
         {bd::kJobStatusPrinted, kHeld | dr::kFedNotPrinted},
         jammed},
        {"still printing, then forgotten by the spooler",
         {bd::kJobStatusPrinting, kHeld},
         {bd::kJobStatusUnknownJob, kHeld | dr::kFedNotPrinted},
         jammed},
        {"completed with no word from the printer (offline)",
         {bd::kJobStatusPrinting, kHeld},
         {bd::kJobStatusPrinted, kHeld | dr::kFedPrintUnheard},
         UnprintedLabelWords(bd::LabelFeed::FromReply(kHeld | dr::kFedPrintUnheard))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario run;
        run.args.quantity = 3;
        FakeLabelJobs jobs;
        run.labels = jobs.Hooks(run.caller);
        jobs.RecordCancels(run.labels);
        const auto prints = [&] {
            return std::count_if(run.robot.actions.begin(), run.robot.actions.end(), [](std::uint32_t word) {
                return (word & 0xFF) == static_cast<std::uint8_t>(ActionByte::PrintToOutput);
            });
        };
        const auto word = [&](int id) -> Word {
            if (id != 2) return {bd::kJobStatusPrinted, kHeld | dr::kFedPrinted};
            const auto printed = prints();
            return printed < 2    ? Word{bd::kJobStatusPrinting, kHeld}
                   : printed == 2 ? c.afterItsPrint
                                  : c.later;
        };
        run.labels.jobStatus = [&](int id) { return word(id).status; };
        run.labels.feed = [&](int id) -> std::optional<bd::LabelFeed> {
            return bd::LabelFeed::FromReply(word(id).fed);
        };
        run.labels.holdsPrinter = [] { return true; };
        // The printer holds each label until it is printed.
        run.robot.status = [&]() -> std::uint32_t { return jobs.handedOff > prints() ? 0x48 : 0x08; };
        EXPECT_EQ(run.Go(), JobResult::Completed);
        EXPECT_EQ(run.logged, std::vector<std::string>{"Disc 2 failed: its label (print job 2) " + c.reason});
        const auto events = run.Events();
        EXPECT_EQ(std::count(events.begin(), events.end(), "PrintToOutput/3"), 3);
        EXPECT_EQ(events.back(), "d89:1");  // the job's end: one failed disc
    }
}

// The caller's 0 to a label-wait tick (Stop or Cancel) ends the job at once, and the label's
// job is cancelled at the spooler so that it cannot print later on another disc.
TEST(PipelinedJob, StopDuringTheLabelWaitEndsTheJob) {
    Scenario run;
    FakeLabelJobs jobs{{{1, brisquel::devicectl::kJobStatusPrinting}}};
    run.labels = jobs.Hooks(run.caller);
    jobs.RecordCancels(run.labels);
    run.robot.statuses = {0x08};
    run.caller.answer = AnswerKinds({{83, 0}});
    EXPECT_EQ(run.Go(), JobResult::Failed);
    EXPECT_EQ(run.Events(), Tokens("67 | 32 80:1:1 b:Eject 78 LeftToBurner/3 26 78 d86:1 b:BurnFromFile"
                                   " | 78 b:Eject BurnerToPrinter/3 81 26 tf b:Load 83"));
    EXPECT_EQ(jobs.cancelled, std::vector<int>{1});
}

// The caller's 0 to the label's hand-off (the Stop prompt's Cancel while the label went to the
// spooler) ends the job too: that label is on its way all the same, and is cancelled at the
// spooler and withdrawn from the daemon, so that it cannot print later on another disc.
TEST(PipelinedJob, CancelAsTheLabelIsHandedOffWithdrawsIt) {
    Scenario run;
    FakeLabelJobs jobs{{{1, 0}}};
    run.labels = jobs.Hooks(run.caller);
    jobs.RecordCancels(run.labels);
    jobs.RecordWithdrawals(run.labels, false);
    run.caller.answer = AnswerKinds({{81, 0}});
    EXPECT_EQ(run.Go(), JobResult::Failed);
    EXPECT_EQ(run.Events(), Tokens("67 | 32 80:1:1 b:Eject 78 LeftToBurner/3 26 78 d86:1 b:BurnFromFile"
                                   " | 78 b:Eject BurnerToPrinter/3 81"));
    EXPECT_EQ(jobs.cancelled, std::vector<int>{1});
    EXPECT_EQ(jobs.withdrawn, std::vector<int>{1});
}

// A move that takes the burned disc out of the burner but that the robot may not have done
// (its byte not acknowledged, or continued after a unit error) is read on the unit before
// anything else: the printer tray, then the burner's tray closed to be read. The disc on the
// printer tray, the run goes on as usual; still in the burner (where the next burn would go
// onto it), the move is sent again and the run goes on with each disc counted once; no answer,
// the run ends with that disc failed, its line logged once, and its label cancelled at the
// spooler. A move in no doubt is not read (the other scenarios' timelines show no extra tray
// finish).
TEST(PipelinedJob, MoveThatMayNotHaveTakenTheBurnedDiscOutIsReadBeforeTheNextBurn) {
    struct Case {
        const char* name;
        ActionByte move;
        int quantity;
        std::uint32_t trayFinish;
        bool inBurner;
        std::uint32_t result;
        const char* expected;
        const char* line;
        const char* engineLine;
    };
    const Case cases[] = {
        {"swap done", ActionByte::SwapLeft, 2, 0x08, true, JobResult::Completed,
         "67 | 32 80:1:2 b:Eject 78 LeftToBurner/3 26 78 d86:1 b:BurnFromFile"
         " | 80:2:2 b:Eject 78 SwapLeft/3 81 26 tf b:Load 78 d86:1 b:BurnFromFile 83 tf "
         "PrintToOutput/3 "
         "84 "
         "26 "
         "80:2:2"
         " BetweenDiscs/3 26"
         " | 78 b:Eject BurnerToPrinter/3 81 26 tf b:Load 83 tf PrintToOutput/3 84 26 80:3:2"
         " | b:Load EndOfRun/3 26 d89",
         nullptr, nullptr},
        {"swap not done", ActionByte::SwapLeft, 2, 0x00, true, JobResult::Completed,
         "67 | 32 80:1:2 b:Eject 78 LeftToBurner/3 26 78 d86:1 b:BurnFromFile"
         " | 80:2:2 b:Eject 78 SwapLeft/3 81 26 tf b:Load 78 b:Eject SwapLeft/3 26 tf 78 d86:1 "
         "b:BurnFromFile 83 tf"
         " PrintToOutput/3 84 26 80:2:2 BetweenDiscs/3 26"
         " | 78 b:Eject BurnerToPrinter/3 81 26 tf b:Load 83 tf PrintToOutput/3 84 26 80:3:2"
         " | b:Load EndOfRun/3 26 d89",
         nullptr,
         "The robot had not done its move SwapLeft (36) after a unit error or an unacknowledged move: it was "
         "sent "
         "again."},
        {"swap, then no answer", ActionByte::SwapLeft, 2, 0x80000000, true, JobResult::Failed,
         "67 | 32 80:1:2 b:Eject 78 LeftToBurner/3 26 78 d86:1 b:BurnFromFile"
         " | 80:2:2 b:Eject 78 SwapLeft/3 81 26 tf",
         "Disc 1 failed: the unit stopped answering; the run ends.", nullptr},
        {"last disc not taken out", ActionByte::BurnerToPrinter, 1, 0x00, true, JobResult::Completed,
         "67 | 32 80:1:1 b:Eject 78 LeftToBurner/3 26 78 d86:1 b:BurnFromFile"
         " | 78 b:Eject BurnerToPrinter/3 81 26 tf b:Load b:Eject BurnerToPrinter/3 26 tf b:Load 83 tf "
         "PrintToOutput/3"
         " 84 26 80:2:1 | b:Load EndOfRun/3 26 d89",
         nullptr,
         "The robot had not done its move BurnerToPrinter (13) after a unit error or an unacknowledged move: "
         "it "
         "was sent again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario run;
        run.args.quantity = c.quantity;
        FakeLabelJobs jobs;
        run.labels = jobs.Hooks(run.caller);
        jobs.RecordCancels(run.labels);
        run.robot.inDoubt = {c.move};
        run.robot.trayFinishes = {c.trayFinish, 0x08};
        // The burner's tray read after the move: the burned disc still there or not.
        run.burner.holdsDisc = [&] {
            return !run.robot.actions.empty() && (run.robot.actions.back() & 0xFF) == int(c.move) &&
                   c.inBurner &&
                   std::count_if(run.robot.actions.begin(), run.robot.actions.end(),
                                 [&](std::uint32_t w) { return (w & 0xFF) == int(c.move); }) == 1 &&
                   c.trayFinish == 0x00;
        };
        EXPECT_EQ(run.Go(), c.result);
        EXPECT_EQ(run.Events(), Tokens(c.expected));
        if (c.line) {
            EXPECT_EQ(run.logged, std::vector<std::string>{c.line});
            EXPECT_EQ(jobs.cancelled, std::vector<int>{1});
        } else {
            EXPECT_EQ(run.logged, std::vector<std::string>{});
            EXPECT_EQ(jobs.cancelled, std::vector<int>{});
        }
        EXPECT_EQ(run.engineLogged,
                  c.engineLine ? std::vector<std::string>{c.engineLine} : std::vector<std::string>{});
    }
}

// Prints on their way to the unit's printer before the job's first label are not the job's:
// each goes, with its line, before the move that brings the first label. One waiting at the
// spooler is cancelled there; the one being passed on is dropped by the printer once it holds
// it (cancelled at the spooler if it is not held in time, left if it ends meanwhile), also when
// the printer reports holding it only after the spooler ended it, as the daemon says it went
// to the printer; one the daemon did not send there while the run holds the printer is
// cancelled; one the user holds at the spooler stays, and so do those that reached the spooler
// after the run took its printer and did not go there. Only a job this library handed off is
// named a label of an earlier job, whatever its title. The job's own label then prints on its
// disc.
TEST(PipelinedJob, PrintsFromElsewhereGoBeforeTheFirstLabel) {
    namespace sp = brisquel::spooler;
    namespace bd = brisquel::devicectl;
    const auto line = [](int id, const char* title, const char* outcome) {
        return "Print job " + std::to_string(id) + " (\"" + title +
               "\"), not a label of this job, was on its way to the printer when the job started: " +
               outcome + ", so that no disc of the job carries it.";
    };
    const sp::JobInfo passing{7, sp::JobState::Processing, "outside.pdf", false};
    const sp::JobInfo userHeld{8, sp::JobState::Held, "kept", false};
    const sp::JobInfo behind{9, sp::JobState::Pending, "later", false};
    const sp::JobInfo earlierLabel{7, sp::JobState::Processing, "Glimmerpad Label : demo.qlb", false};
    const std::string kept = "78 b:Eject BurnerToPrinter/3 81 26 tf b:Load 83";
    const std::string dropped = "78 b:Eject DiscardPrint/- 26 BurnerToPrinter/3 81 26 tf b:Load 83";
    // When the printer holds the passing job.
    enum class Holds { Never, AtOnce, AfterItEnded };
    struct Case {
        const char* name;
        std::vector<sp::JobInfo> open;
        Holds holds;
        std::int32_t passingAs;  // its spooler state meanwhile
        std::vector<int> cancelled;
        std::vector<std::string> lines;
        std::string takeOut;  // the second position up to its label wait, 83 ticks left out
        std::uint64_t minWait;
        std::optional<bool> fed{};               // what the daemon says of the passing job (unset: no hold)
        bool ownLabel = false;                   // the passing job is a label this library handed off earlier
        std::optional<int> highestBeforeHold{};  // the spooler's highest job id as the run took its printer
        bool cutShort = false;  // the daemon cut the passing job's document short (its fed reply)
        std::optional<std::uint32_t> holdsAsTaken{};  // the daemon's word as the run took the printer
    };
    // The spooler's highest job id as the run took its printer: a job above it came during the
    // run, whatever second the spooler dates it in. All three came in that second: one just
    // before the hold, two after it.
    constexpr int kHighestBeforeHold = 6;
    const std::chrono::sys_seconds kHoldTaken{std::chrono::seconds(1'800'000'000)};
    const sp::JobInfo sentAfterHold{7, sp::JobState::Processing, "sent during the burn", false, kHoldTaken};
    const sp::JobInfo sentAsHoldBegan{10, sp::JobState::Pending, "sent as it began", false, kHoldTaken};
    const sp::JobInfo sentBeforeHold{6, sp::JobState::Pending, "later", false, kHoldTaken};
    const Case cases[] = {
        {"held by the printer",
         {passing},
         Holds::AtOnce,
         bd::kJobStatusPrinting,
         {},
         {line(7, "outside.pdf", "the printer dropped it")},
         dropped,
         0},
        {"one held, one behind it, one held at the spooler",
         {passing, userHeld, behind},
         Holds::AtOnce,
         bd::kJobStatusPrinting,
         {9},
         {line(9, "later", "it was cancelled"), line(7, "outside.pdf", "the printer dropped it")},
         dropped,
         0},
        {"never held",
         {passing},
         Holds::Never,
         bd::kJobStatusPrinting,
         {7},
         {line(7, "outside.pdf", "it was cancelled")},
         kept,
         60'000},
        {"ended at the spooler meanwhile", {passing}, Holds::Never, bd::kJobStatusDeleted, {}, {}, kept, 0},
        {"held some readings after its spooler job completed, the daemon having sent it to the printer",
         {passing},
         Holds::AfterItEnded,
         bd::kJobStatusPrinted,
         {},
         {line(7, "outside.pdf", "the printer dropped it")},
         dropped,
         0,
         true},
        {"not sent to the printer while the run holds it",
         {passing},
         Holds::Never,
         bd::kJobStatusPrinting,
         {7},
         {line(7, "outside.pdf", "it was cancelled")},
         kept,
         0,
         false},
        {"a label this library handed off",
         {earlierLabel},
         Holds::AtOnce,
         bd::kJobStatusPrinting,
         {},
         {"Print job 7 (\"Glimmerpad Label : demo.qlb\"), a label left by an earlier job, was on its way to "
          "the printer when the job started: the printer dropped it, so that no disc of the job carries it."},
         dropped,
         0,
         {},
         true},
        {"titled as a label but not one this library handed off",
         {earlierLabel},
         Holds::AtOnce,
         bd::kJobStatusPrinting,
         {},
         {line(7, "Glimmerpad Label : demo.qlb", "the printer dropped it")},
         dropped,
         0},
        {"sent after the run took its printer, which the daemon keeps from it: they wait at the spooler",
         {sentAfterHold, sentBeforeHold, sentAsHoldBegan},
         Holds::Never,
         bd::kJobStatusPrinting,
         {6},
         {line(6, "later", "it was cancelled")},
         kept,
         0,
         false,
         false,
         kHighestBeforeHold},
        {"the passing one sent before the run took its printer",
         {sentAfterHold, sentBeforeHold, sentAsHoldBegan},
         Holds::Never,
         bd::kJobStatusPrinting,
         {6, 7},
         {line(6, "later", "it was cancelled"), line(7, "sent during the burn", "it was cancelled")},
         kept,
         0,
         false,
         false,
         7},
        // The run's claim stopped the print under way: the daemon says so, and the print is
        // named whether the printer holds a part of it or not, without waiting for the spooler
        // (what else the printer may hold is cleared after it: PrinterClearedTest).
        {"stopped by the daemon as the run took the printer, not held",
         {passing},
         Holds::Never,
         bd::kJobStatusPrinting,
         {7},
         {line(7, "outside.pdf",
               "the printer's daemon stopped it between its commands as the job took the printer, and it "
               "was cancelled")},
         kept,
         0,
         true,
         false,
         {},
         true,
         brisquel::driver::kHoldsTells | brisquel::driver::kHoldsStoppedPrint},
        {"cut short by the daemon and ended at the spooler, held by the printer",
         {passing},
         Holds::AtOnce,
         bd::kJobStatusDeleted,
         {},
         {line(7, "outside.pdf", "the printer dropped it")},
         dropped,
         0,
         true,
         false,
         {},
         true},
        {"cut short by the daemon and ended at the spooler, not held",
         {passing},
         Holds::Never,
         bd::kJobStatusDeleted,
         {},
         {line(7, "outside.pdf", "the printer's daemon cut it short on its way to the printer")},
         kept,
         0,
         true,
         false,
         {},
         true},
        {"only one held at the spooler, or on its way out",
         {userHeld, {10, sp::JobState::Processing, "going", true}},
         Holds::Never,
         bd::kJobStatusPrinting,
         {},
         {},
         kept,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario run;
        FakeLabelJobs jobs{{{7, c.passingAs}}};
        run.labels = jobs.Hooks(run.caller);
        run.labels.openJobs = [&] { return c.open; };
        if (c.fed)
            run.labels.feed = [&](int id) -> std::optional<bd::LabelFeed> {
                return bd::LabelFeed{.fed = id != 7 || *c.fed, .cutShort = id == 7 && c.cutShort};
            };
        if (c.holdsAsTaken) run.labels.holdsAsTaken = [&] { return c.holdsAsTaken; };
        if (c.highestBeforeHold) run.labels.highestJobBeforeHold = [&] { return c.highestBeforeHold; };
        run.labels.labelOwner = [&](int id) {
            return c.ownLabel && id == 7 ? LabelOwner::EarlierRun : LabelOwner::None;
        };
        bool ended = false;  // the spooler has reported the passing job ended
        run.labels.jobStatus = [&, status = run.labels.jobStatus](int id) {
            const std::int32_t word = status(id);
            if (id == 7 && bd::LabelJobEnded(word)) ended = true;
            return word;
        };
        jobs.RecordCancels(run.labels);
        // The printer holds the outside print until it is dropped (from the moment the case
        // says, two readings later for the late ones), then the job's own label once it is
        // handed off.
        int lateReads = 0;
        run.robot.status = [&]() -> std::uint32_t {
            if (jobs.handedOff > 0) return 0x48;
            const bool gone = std::any_of(run.robot.actions.begin(), run.robot.actions.end(),
                                          [](std::uint32_t word) { return (word & 0xFF) == 0xDE; });
            if (gone) return 0x08;
            switch (c.holds) {
                case Holds::Never:
                    return 0x08;
                case Holds::AtOnce:
                    return 0x48;
                case Holds::AfterItEnded:
                    return ended && ++lateReads > 2 ? 0x48 : 0x08;
            }
            return 0x08;
        };
        const std::uint64_t began = run.clock.NowMs();
        EXPECT_EQ(run.Go(), JobResult::Completed);
        EXPECT_GE(run.clock.NowMs() - began, c.minWait);
        EXPECT_LT(run.clock.NowMs() - began, c.minWait + 10'000);
        EXPECT_EQ(jobs.cancelled, c.cancelled);
        EXPECT_EQ(run.logged, c.lines);
        auto events = run.Events();
        // The ticks of the wait for the printer are the same kind as the label wait's.
        const auto firstMove = std::find(events.begin(), events.end(), "BurnerToPrinter/3");
        events.erase(std::remove(events.begin(), firstMove, std::string("83")), firstMove);
        EXPECT_EQ(events, Tokens("67 | 32 80:1:1 b:Eject 78 LeftToBurner/3 26 78 d86:1 b:BurnFromFile | " +
                                 c.takeOut + " tf PrintToOutput/3 84 26 80:2:1 | b:Load EndOfRun/3 26 d89"));
        // The disc carries the job's own label: the outside print was dropped before it came.
        EXPECT_EQ(std::count(events.begin(), events.end(), "DiscardPrint/-"), c.takeOut == dropped ? 1 : 0);
    }
}
}  // namespace
}  // namespace jobtest
