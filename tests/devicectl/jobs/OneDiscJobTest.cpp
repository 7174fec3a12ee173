// The one-disc-at-a-time jobs on the scripted robot and burner 0: each scenario compared as
// its whole timeline.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>

#include "devicectl/jobs/OneDiscJob.h"
#include "tests/devicectl/jobs/EngineScenario.h"

namespace jobtest {
namespace {

struct OneDiscScenario : EngineScenario {
    OneDiscArguments args;

    OneDiscScenario() {
        args.job.context = kContext;
        args.job.bufferSize = 4096;
        args.job.mode = 1;
        args.job.quantity = 1;
    }
    std::uint32_t Go(OneDiscWork work = OneDiscWork::Burn) {
        args.job.robot = RobotRecord();
        args.job.disc = DiscRecord();
        const std::uint32_t result = RunOneDisc(engine, args, work);
        CheckQuiet();
        return result;
    }
};

// Progress, the pick past the blank gate (its Stop poll) with the tray opening meanwhile, the
// Stop poll before the picked disc goes in, burn, out; before the next blank the tray closes
// to show that the disc before left it, and the gate asks Stop again.
constexpr const char* kBurnTwo =
    "66 | 79:1:2 78 PickLeftAndHold/3 b:Eject 26 78 HeldToBurner/3 26 d86:1 b:BurnFromFile "
    "BurnerToOutput/3 "
    "26"
    " | 79:2:2 b:Load 78 PickLeftAndHold/3 b:Eject 26 78 HeldToBurner/3 26 d86:1 b:BurnFromFile "
    "BurnerToOutput/3 26"
    " | b:Load EndOfRun/3 26 d89";

TEST(OneDiscJob, BurnOnlyTwoDiscs) {
    OneDiscScenario run;
    run.args.job.quantity = 2;
    run.args.job.burn = {0, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(run.Go(), JobResult::Completed);
    EXPECT_EQ(run.Events(), Words(kBurnTwo));
    EXPECT_EQ(run.burner.createdWith, 4096u);
    EXPECT_EQ(run.burner.setups,
              (std::vector<std::string>{"InitBurn 1,0,0,0,0,0,0,0", "InitBurn 1,0,0,0,0,0,0,0"}));
}

TEST(OneDiscJob, QuantityZeroRunsOnlyTheEndSequence) {
    OneDiscScenario run;
    run.args.job.quantity = 0;
    EXPECT_EQ(run.Go(), JobResult::Completed);
    EXPECT_EQ(run.Events(), Words("66 b:Load EndOfRun/3 26 d89"));
}

TEST(OneDiscJob, QuestionAnsweredZeroEndsTheJob) {
    OneDiscScenario run;
    run.caller.answer = AnswerByKind({{86, 0}});
    EXPECT_EQ(run.Go(), JobResult::Failed);
    EXPECT_EQ(run.Events(), Words("66 | 79:1:1 78 PickLeftAndHold/3 b:Eject 26 78 HeldToBurner/3 26 d86:1"));
}

TEST(OneDiscJob, FailedBurnIsRoutedByEjectBadDiscs) {
    struct Case {
        bool ejectBad;
        const char* expected;
    };
    const Case cases[] = {
        {true,
         "66 | 79:1:1 78 PickLeftAndHold/3 b:Eject 26 78 HeldToBurner/3 26 d86:1 b:BurnFromFile"
         " PickFromBurner/3 26 b:Load HeldToEject/3 26 | b:Eject b:Load EndOfRun/3 26 d89:1"},
        {false,
         "66 | 79:1:1 78 PickLeftAndHold/3 b:Eject 26 78 HeldToBurner/3 26 d86:1 b:BurnFromFile"
         " BurnerToOutput/3 26 | b:Load EndOfRun/3 26 d89:1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ejectBad);
        OneDiscScenario run;
        run.args.job.ejectBadDiscs = c.ejectBad;
        run.burner.burnResults = {BurnerResult::KitCallFailed};
        EXPECT_EQ(run.Go(), JobResult::Completed);
        EXPECT_EQ(run.Events(), Words(c.expected));
    }
}

TEST(OneDiscJob, KioskSendsEveryDiscToTheEjectRamp) {
    OneDiscScenario run;
    run.args.job.kiosk = true;
    EXPECT_EQ(run.Go(), JobResult::Completed);
    EXPECT_EQ(run.Events(),
              Words("66 | 79:1:1 78 PickLeftAndHold/3 b:Eject 26 78 HeldToBurner/3 26 d86:1 b:BurnFromFile"
                    " PickFromBurner/3 26 b:Load HeldToEject/3 26 | b:Eject b:Load EndOfRun/3 26 d89"));
}

// The drive finds no disc: the recovery pick looks into the tray. An empty tray puts the move
// that put the disc in in doubt: the unit is read, and showing the disc nowhere, the user is
// asked once with the move's question (its disc not where it was dropped); after Continue the
// unit is read again, and the disc burns once it shows there, or the run ends.
TEST(OneDiscJob, NoDiscInTheBurnerIsLookedFor) {
    const std::string start =
        "66 | 79:1:1 78 PickLeftAndHold/3 b:Eject 26 78 HeldToBurner/3 26 d86:1 b:BurnFromFile";
    struct Case {
        const char* name;
        bool discInTray;
        std::deque<bool> burnerShows;  // burner 0's closed tray, read by read
        std::uint32_t result;
        std::string expected;
        int stopAt = -1;  // the Stop poll answered 0, from 0
    };
    const Case cases[] = {
        {"a disc was there: it counts as failed",
         true,
         {false},
         JobResult::Completed,
         start + " PickFromBurner/C 26 BurnerToOutput/3 26 | b:Load EndOfRun/3 26 d89:1"},
        {"the tray was empty: asked once, the disc shows after Continue and burns",
         false,
         {false, false, true, false},
         JobResult::Completed,
         start + " PickFromBurner/C 41 26 Clear/- 26 EndOfRun/3 26 tf b:Load 41:0x3000008:8448 "
                 "44:0x3000008:256 tf"
                 " b:Load"
                 " 78 d86:1 b:BurnFromFile BurnerToOutput/3 26 | b:Load EndOfRun/3 26 d89"},
        // Stop came while the disc was being put in again: it is not burned, and goes to the
        // output basket as a disc that was not made.
        {"the tray was empty: asked once, Stop heard as the disc shows, the disc is not burned",
         false,
         {false, false, true, false},
         JobResult::Completed,
         start + " PickFromBurner/C 41 26 Clear/- 26 EndOfRun/3 26 tf b:Load 41:0x3000008:8448 "
                 "44:0x3000008:256 tf"
                 " b:Load"
                 " 78 b:Eject BurnerToOutput/3 26 | b:Load EndOfRun/3 26 d91:0:1 d89",
         2},
        {"the tray was empty: asked once, still no disc after Continue, the run ends",
         false,
         {false},
         JobResult::Failed,
         start + " PickFromBurner/C 41 26 Clear/- 26 EndOfRun/3 26 tf b:Load 41:0x3000008:8448 "
                 "44:0x3000008:256 tf"
                 " b:Load"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OneDiscScenario run;
        run.burner.burnResults = {BurnerResult::NoDisc, 0};
        run.burner.discPresent = c.burnerShows;
        run.robot.burnerTrayHasDisc = {c.discInTray};
        run.robot.statuses = {0x00};
        run.caller.answer = [&c](std::uint32_t kind, std::uint32_t, int seen) -> std::uint32_t {
            if (kind == 41) return CallbackAnswer::InputEmpty;
            if (kind == 44) return CallbackAnswer::Continue;
            return kind == 78 && seen == c.stopAt ? 0u : 1u;
        };
        EXPECT_EQ(run.Go(), c.result);
        EXPECT_EQ(run.Events(), Words(c.expected));
    }
}

// The move to the output basket reported done, but the disc stayed: the tray closed before the
// next blank shows it, and the move is sent again (read at once) before the blank is picked.
TEST(OneDiscJob, ADiscStillInTheBurnerWhenTheNextBlankIsDueIsSentOutAgain) {
    OneDiscScenario run;
    run.args.job.quantity = 2;
    run.burner.holdsDisc = [&run] {
        return std::count(run.robot.actions.begin(), run.robot.actions.end(),
                          ActionWord(ActionByte::BurnerToOutput, ActionFlags::Counted)) == 1;
    };
    EXPECT_EQ(run.Go(), JobResult::Completed);
    EXPECT_EQ(
        run.Events(),
        Words("66 | 79:1:2 78 PickLeftAndHold/3 b:Eject 26 78 HeldToBurner/3 26 d86:1 b:BurnFromFile"
              " BurnerToOutput/3 26 | 79:2:2 b:Load tf b:Load b:Eject BurnerToOutput/3 26 tf b:Load 78"
              " PickLeftAndHold/3 b:Eject 26 78 HeldToBurner/3 26 d86:1 b:BurnFromFile BurnerToOutput/3 26"
              " | b:Load EndOfRun/3 26 d89"));
    EXPECT_EQ(run.engineLog,
              std::vector<std::string>{
                  "The robot reported its move BurnerToOutput (15) done, but the burner still holds a "
                  "disc when the next blank is due: it was sent again."});
}

// Stop is asked at the blank gate before each pick (once the tray is closed behind the disc
// before: a Stop confirmed while it closed picks no blank), and once the arm holds the picked disc: a
// Stop heard then leaves that disc unburned and puts it where a disc that was not made goes,
// the output basket through the burner's open tray, or the eject ramp when bad discs are
// ejected.
TEST(OneDiscJob, StopAnsweredZeroEndsTheRunBeforeTheNextPickOrLeavesThePickedDiscUnburned) {
    const std::string first =
        "66 | 79:1:3 78 PickLeftAndHold/3 b:Eject 26 78 HeldToBurner/3 26 d86:1 b:BurnFromFile"
        " BurnerToOutput/3 26";
    const std::string end = " | b:Load EndOfRun/3 26";
    // The stopped run's counts close it: discs made, failed and left unburned, and where each
    // went (disc kind 91: made, and the unburned with 0x10000 for the eject ramp).
    struct Case {
        int stopAt;  // the Stop poll answered 0, counted from 0
        bool ejectBad;
        std::string expected;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        // Heard at the gate before the second pick, once the tray closed behind the first disc.
        {2,
         false,
         first + " | 79:2:3 b:Load 78" + end + " d91:1 d89",
         {"Stopped: 1 disc made (to the output basket), 0 failed, 0 left unburned."}},
        {1,
         false,
         "66 | 79:1:3 78 PickLeftAndHold/3 b:Eject 26 78 HeldToBurner/3 26 BurnerToOutput/3 26" + end +
             " d91:0:1 d89",
         {"Stopped: the disc picked as Stop came was not burned; it goes to the output basket.",
          "Stopped: 0 discs made, 0 failed, 1 left unburned (to the output basket)."}},
        {1,
         true,
         "66 | 79:1:3 78 PickLeftAndHold/3 b:Eject 26 78 b:Load HeldToEject/3 26" + end +
             " d91:0:0x10001 d89",
         {"Stopped: the disc picked as Stop came was not burned; it goes to the eject ramp.",
          "Stopped: 0 discs made, 0 failed, 1 left unburned (to the eject ramp)."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stopAt << (c.ejectBad ? " eject bad" : ""));
        OneDiscScenario run;
        run.args.job.quantity = 3;
        run.args.job.ejectBadDiscs = c.ejectBad;
        run.caller.answer = [&c](std::uint32_t kind, std::uint32_t, int seen) {
            return kind == 78 && seen == c.stopAt ? 0u : 1u;
        };
        EXPECT_EQ(run.Go(), JobResult::Completed);
        EXPECT_EQ(run.Events(), Words(c.expected));
        EXPECT_EQ(run.engineLog, c.lines);
    }
}

TEST(OneDiscJob, InputRunningEmpty) {
    struct Case {
        const char* name;
        bool continuous;
        const char* expected;
    };
    const Case cases[] = {
        {"continuous: the run ends", true,
         "66 | 79:1:0xFFFFFFFF 78 PickLeftAndHold/C b:Eject 26 78 HeldToBurner/3 26 d86:1 b:BurnFromFile"
         " BurnerToOutput/3 26 | 79:2:0xFFFFFFFF b:Load 78 PickLeftAndHold/C 41 b:Eject 26 Clear/- 26"
         " | b:Load EndOfRun/3 26 d89"},
        {"counted: the right basket, then media asked for with code 0", false,
         "66 | 79:1:2 78 PickLeftAndHold/3 b:Eject 26 78 HeldToBurner/3 26 d86:1 b:BurnFromFile"
         " BurnerToOutput/3 26 | 79:2:2 b:Load 78 PickLeftAndHold/3 41 b:Eject 26 Clear/- 26 78 "
         "PickRightAndHold/3 41 "
         "26"
         " 49 52 78 PickLeftAndHold/3 26 78 HeldToBurner/3 26 d86:1 b:BurnFromFile BurnerToOutput/3 26"
         " | b:Load EndOfRun/3 26 d89"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OneDiscScenario run;
        run.args.job.continuous = c.continuous;
        run.args.job.quantity = 2;
        run.robot.left = 1;
        run.robot.statuses = {0x00};
        run.caller.answer = AnswerByKind({{41, CallbackAnswer::InputEmpty}, {52, CallbackAnswer::Continue}});
        run.caller.onEvent = [&run](std::uint32_t kind, std::uint32_t) {
            if (kind == 49) run.robot.left = 1;
        };
        EXPECT_EQ(run.Go(), JobResult::Completed);
        EXPECT_EQ(run.Events(), Words(c.expected));
    }
}

// A Stop that comes while the left basket runs empty (as its pick fails, or while the user is
// asked for media) is heard before the other basket's pick: nothing more is picked, and the run
// ends as stopped with the disc it made.
TEST(OneDiscJob, ABasketSwitchPicksNothingAfterAStop) {
    struct Case {
        const char* name;
        std::uint32_t stopWith;  // the event after which Stop is confirmed
        int right;
        const char* expected;
    };
    const Case cases[] = {
        {"Stop as the left pick finds its basket empty", 41, 5,
         "66 | 79:1:2 78 PickLeftAndHold/3 b:Eject 26 78 HeldToBurner/3 26 d86:1 b:BurnFromFile"
         " BurnerToOutput/3 26 | 79:2:2 b:Load 78 PickLeftAndHold/3 41 b:Eject 26 Clear/- 26 78"
         " | b:Load EndOfRun/3 26 d91:1 d89"},
        {"Stop while media is asked for", 52, 0,
         "66 | 79:1:2 78 PickLeftAndHold/3 b:Eject 26 78 HeldToBurner/3 26 d86:1 b:BurnFromFile"
         " BurnerToOutput/3 26 | 79:2:2 b:Load 78 PickLeftAndHold/3 41 b:Eject 26 Clear/- 26 78 "
         "PickRightAndHold/3 41 26"
         " 49 52 78 | b:Load EndOfRun/3 26 d91:1 d89"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OneDiscScenario run;
        run.args.job.quantity = 2;
        run.robot.left = 1;
        run.robot.right = c.right;
        run.robot.statuses = {0x00};
        bool stop = false;
        run.caller.onEvent = [&](std::uint32_t kind, std::uint32_t) { stop = stop || kind == c.stopWith; };
        run.caller.answer = [&](std::uint32_t kind, std::uint32_t, int) -> std::uint32_t {
            if (kind == 41) return CallbackAnswer::InputEmpty;
            if (kind == 52) return CallbackAnswer::Continue;
            return kind == 78 && stop ? 0u : 1u;
        };
        EXPECT_EQ(run.Go(), JobResult::Completed);
        EXPECT_EQ(run.Events(), Words(c.expected));
        EXPECT_EQ(run.engineLog,
                  std::vector<std::string>{
                      "Stopped: 1 disc made (to the output basket), 0 failed, 0 left unburned."});
    }
}

// A job that ends after an Abort waits for burner 0's worker only so long: a drive stuck in
// its worker does not hold the job, and the event log says so.
TEST(OneDiscJob, AFailedJobWaitsForAStuckBurnerOnlySoLong) {
    OneDiscScenario run;
    run.burner.burnResults = {BurnerResult::Cancelled};
    run.burner.workerStuck = true;
    EXPECT_EQ(run.Go(), JobResult::Failed);
    EXPECT_EQ(run.burner.boundedWaits, std::vector<std::chrono::milliseconds>{JobEngine::kFailJoinLimit});
    EXPECT_EQ(run.engineLog,
              std::vector<std::string>{"Burner 0 was still busy as the job ended: its worker was "
                                       "not waited for any longer."});
}

TEST(OneDiscJob, RipRoutesOnlyByEjectAfter) {
    struct Case {
        const char* name;
        bool noGrab, ejectAfter;
        std::uint32_t grabResult;
        const char* expected;
    };
    const Case cases[] = {
        {"no grab: in and out unread", true, false, 0,
         "70 | 79:1:1 78 PickLeftAndHold/3 b:Eject 26 78 HeldToBurner/3 26 BurnerToOutput/3 26"
         " | b:Load EndOfRun/3 26 d89"},
        {"failed grab without eject-after goes to the output", false, false, BurnerResult::OtherFailure,
         "70 | 79:1:1 78 PickLeftAndHold/3 b:Eject 26 78 HeldToBurner/3 26 b:GrabTracks BurnerToOutput/3 "
         "26"
         " | b:Load EndOfRun/3 26 d89:1"},
        {"good grab with eject-after goes to the eject ramp", false, true, 0,
         "70 | 79:1:1 78 PickLeftAndHold/3 b:Eject 26 78 HeldToBurner/3 26 b:GrabTracks"
         " PickFromBurner/3 26 b:Load HeldToEject/3 26 | b:Eject b:Load EndOfRun/3 26 d89"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OneDiscScenario run;
        run.args.noGrab = c.noGrab;
        run.args.ejectAfter = c.ejectAfter;
        run.args.job.ejectBadDiscs = true;  // not a rip's argument: never consulted
        run.args.folder = "/rips";
        run.args.job.safeGrabbing = 3;
        run.burner.burnResults = {c.grabResult};
        EXPECT_EQ(run.Go(OneDiscWork::Rip), JobResult::Completed);
        EXPECT_EQ(run.Events(), Words(c.expected));
        EXPECT_EQ(run.burner.setups,
                  c.noGrab ? std::vector<std::string>{} : std::vector<std::string>{"InitRip /rips,3"});
    }
}

TEST(OneDiscJob, SetUpValuesOfStreamDvdVideoAndAutoInsert) {
    struct Case {
        const char* name;
        OneDiscWork work;
        std::uint32_t buffer;
        const char* expected;
        std::vector<std::string> setups;
    };
    const Case cases[] = {
        {"stream",
         OneDiscWork::Stream,
         4096,
         "71 | 79:1:1 78 PickLeftAndHold/3 b:Eject 26 78 HeldToBurner/3 26 b:Streaming BurnerToOutput/3 26"
         " | b:Load EndOfRun/3 26 d89",
         {"InitRip /stream.iso,19", "InitBurn 1,0,0,21,0,22,0,19"}},
        {"DVD-video",
         OneDiscWork::DvdVideo,
         4096,
         "68 | 79:1:1 78 PickLeftAndHold/3 b:Eject 26 78 HeldToBurner/3 26 b:BurnDVDVideo "
         "BurnerToOutput/3 26"
         " | b:Load EndOfRun/3 26 d89",
         {"InitDVDVideo /video,LABEL,Pub,App", "InitBurn 1,11,0,13,14,15,0,19"}},
        {"auto insert",
         OneDiscWork::AutoInsert,
         1,
         "73 | 79:1:1 78 PickLeftAndHold/3 b:Eject 26 78 HeldToBurner/3 26 b:AutoInsert BurnerToOutput/3 "
         "26"
         " | b:Load EndOfRun/3 26 d89",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OneDiscScenario run;
        run.args.job.burn = {11, 12, 13, 14, 15, 16, 17, 18, 1};
        run.args.job.safeGrabbing = 19;
        run.args.folder = "/stream.iso";
        run.args.streamValue1 = 21;
        run.args.streamValue2 = 22;
        run.args.dvd = {"/video", "LABEL", "Pub", "App"};
        EXPECT_EQ(run.Go(c.work), JobResult::Completed);
        EXPECT_EQ(run.Events(), Words(c.expected));
        EXPECT_EQ(run.burner.setups, c.setups);
        EXPECT_EQ(run.burner.createdWith, c.buffer);
    }
}

TEST(OneDiscJob, ModeSevenSendsNoStartKindAndNoQuestion) {
    OneDiscScenario run;
    run.args.job.mode = 7;
    EXPECT_EQ(run.Go(), JobResult::Completed);
    EXPECT_EQ(run.Events(), Words("79:1:1 78 PickLeftAndHold/3 b:Eject 26 78 HeldToBurner/3 26 b:BurnFromFile"
                                  " BurnerToOutput/3 26 | b:Load EndOfRun/3 26 d89"));
}

TEST(OneDiscJob, NoBufferFailsBeforeAnyMotion) {
    OneDiscScenario run;
    run.args.job.bufferSize = 0;
    EXPECT_EQ(run.Go(), JobResult::Failed);
    EXPECT_EQ(run.Events(), Words("d76"));
}

TEST(OneDiscJob, BurnerTrayThatDoesNotOpenEndsTheJob) {
    OneDiscScenario run;
    run.robot.statuses = {0x80000000};  // the status read after the tray opened finds the link lost
    EXPECT_EQ(run.Go(), JobResult::Failed);
    EXPECT_EQ(run.Events(), Words("66 | 79:1:1 78 PickLeftAndHold/3 b:Eject 26 78"));
}

}  // namespace
}  // namespace jobtest
