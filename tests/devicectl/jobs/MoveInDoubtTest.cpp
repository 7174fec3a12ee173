// A move the robot may not have done, in every job kind that moves discs: the unit is read
// before anything burns, counts or moves again, and each disc is counted once.

#include <gtest/gtest.h>

#include <algorithm>

#include "devicectl/exports/RobotErrorPlace.h"
#include "devicectl/jobs/MoveInDoubt.h"
#include "devicectl/jobs/OneDiscJob.h"
#include "devicectl/jobs/PrintOnlyJob.h"
#include "devicectl/robot/RobotStatus.h"
#include "tests/devicectl/jobs/EngineScenario.h"

namespace jobtest {
namespace {

// BurnAndPrintPrint: the burn-and-print run checked on its print move rather than its swap.
enum class Kind { BurnOnly, DvdVideo, Rip, Stream, AutoInsert, PrintOnly, BurnAndPrint, BurnAndPrintPrint };

// What the unit shows after the move in doubt: it was done, it was not (its disc still where
// it was taken from), or neither end shows the disc.
enum class Shows { Done, NotDoneOnce, Nothing };

// How a question about the disc is answered: the user looked and put the disc in place, said
// to go on without doing so, or ended the job; or nobody can be asked (no robot record).
enum class User { Fixes, GoesOn, Ends, Absent };

struct Reading {
    std::uint32_t trayFinish;  // the robot's status after the printer tray closed
    bool burnerHolds;          // what burner 0's closed tray shows
};

struct MoveCase {
    ActionByte move;
    Reading done, notDone, nothing;
};

// The move each kind is checked on, and what the unit shows for it.
MoveCase CaseOf(Kind kind) {
    switch (kind) {
        case Kind::PrintOnly:
            // Still on the tray with its label held: not printed; without the label: unknown.
            return {ActionByte::PrintToOutputPrintOnly, {0x00, false}, {0x48, false}, {0x08, false}};
        case Kind::BurnAndPrint:
            // The burned disc on the printer tray; still in the burner; in neither.
            return {ActionByte::SwapLeft, {0x08, true}, {0x00, true}, {0x00, false}};
        case Kind::BurnAndPrintPrint:
            // Gone from the tray; still on it with its label held; on it without (printed or not).
            return {ActionByte::PrintToOutput, {0x00, false}, {0x48, false}, {0x08, false}};
        default:
            // In the burner; still on the arm; on neither.
            return {ActionByte::HeldToBurner, {0x00, true}, {0x200, false}, {0x00, false}};
    }
}

struct KindRun : EngineScenario {
    Kind kind;
    MoveCase c;
    std::vector<std::string> jobLog;
    LabelOutcomes::Hooks labels;
    bool answered = false;
    bool kiosk = false;
    bool ejectBad = false;

    KindRun(Kind k, Shows shows, User user) : kind(k), c(CaseOf(k)) {
        withRobotRecord = user != User::Absent;
        robot.inDoubt = {c.move};
        auto reading = [this, shows] {
            const auto sent =
                static_cast<int>(std::count_if(robot.actions.begin(), robot.actions.end(),
                                               [&](std::uint32_t w) { return (w & 0xFF) == int(c.move); }));
            if (shows == Shows::Done || (shows == Shows::NotDoneOnce && sent > 1)) return c.done;
            if (shows == Shows::NotDoneOnce) return c.notDone;
            return answered ? c.done : c.nothing;
        };
        // Only reads right after the move show its result; any other is of a disc on the
        // printer tray where a print wants one, and of an empty burner.
        auto afterMove = [this] {
            return !robot.actions.empty() && (robot.actions.back() & 0xFF) == int(c.move);
        };
        robot.trayFinish = [=, this] { return afterMove() ? reading().trayFinish : 0x08u; };
        burner.holdsDisc = [=, this] { return afterMove() && reading().burnerHolds; };
        caller.answer = [this, user](std::uint32_t kind, std::uint32_t, int) -> std::uint32_t {
            if (kind != RobotEventKind::UnitErrorOther) return 1;
            if (user == User::Ends) return CallbackAnswer::Abort;
            answered = user == User::Fixes;
            return CallbackAnswer::Continue;
        };
    }

    std::uint32_t Go() {
        const auto log = [this](std::string_view text) { jobLog.emplace_back(text); };
        std::uint32_t result = 0;
        if (kind == Kind::PrintOnly) {
            PrintOnlyArguments a;
            a.context = kContext;
            a.quantity = 2;
            a.kiosk = kiosk;
            a.robot = RobotRecord();
            a.disc = DiscRecord();
            result = RunPrintOnly(engine, a, false, log, labels);
        } else if (kind == Kind::BurnAndPrint || kind == Kind::BurnAndPrintPrint) {
            BurnJobArguments a;
            a.context = kContext;
            a.bufferSize = 4096;
            a.mode = 1;
            a.quantity = 2;
            a.kiosk = kiosk;
            a.ejectBadDiscs = ejectBad;
            a.robot = RobotRecord();
            a.disc = DiscRecord();
            result = engine.RunPipelined(a, PipelineWork::Burn, {}, log, labels);
        } else {
            OneDiscArguments a;
            a.job.context = kContext;
            a.job.bufferSize = 4096;
            a.job.mode = 1;
            a.job.quantity = 2;
            a.job.kiosk = kiosk;
            a.job.robot = RobotRecord();
            a.job.disc = DiscRecord();
            const OneDiscWork work = kind == Kind::BurnOnly   ? OneDiscWork::Burn
                                     : kind == Kind::DvdVideo ? OneDiscWork::DvdVideo
                                     : kind == Kind::Rip      ? OneDiscWork::Rip
                                     : kind == Kind::Stream   ? OneDiscWork::Stream
                                                              : OneDiscWork::AutoInsert;
            result = RunOneDisc(engine, a, work);
        }
        CheckQuiet();
        return result;
    }
    int Sent() const {
        return static_cast<int>(std::count_if(robot.actions.begin(), robot.actions.end(),
                                              [&](std::uint32_t w) { return (w & 0xFF) == int(c.move); }));
    }
    std::string Name() const {
        return std::string(toString(c.move)) + " (" + std::to_string(int(c.move)) + ")";
    }
    bool Has(const std::string& event) const {
        const auto events = timeline.Entries();
        return std::find(events.begin(), events.end(), event) != events.end();
    }
};

const Kind kKinds[] = {Kind::BurnOnly,   Kind::DvdVideo,  Kind::Rip,          Kind::Stream,
                       Kind::AutoInsert, Kind::PrintOnly, Kind::BurnAndPrint, Kind::BurnAndPrintPrint};

// How many times each job kind sends its move in a run of two discs, had nothing been in doubt.
int MovesOfTwoDiscs(Kind kind) {
    return kind == Kind::BurnAndPrint ? 1 : 2;  // the pipelined run swaps once, for the second disc
}

TEST(MoveInDoubt, EveryJobKindGoesOnWhenTheUnitShowsTheMoveDone) {
    for (const Kind kind : kKinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        KindRun run(kind, Shows::Done, User::GoesOn);
        EXPECT_EQ(run.Go(), JobResult::Completed);
        EXPECT_EQ(run.Sent(), MovesOfTwoDiscs(kind));
        EXPECT_EQ(run.engineLog, std::vector<std::string>{});
        EXPECT_FALSE(run.Has("41"));
        // The unit was read (the printer tray, and the burner's tray for a move into it).
        EXPECT_TRUE(run.Has("tf"));
        EXPECT_FALSE(run.Has("d89:1"));
    }
}

TEST(MoveInDoubt, EveryJobKindSendsAMoveNotDoneAgainAndCountsEachDiscOnce) {
    for (const Kind kind : kKinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        KindRun run(kind, Shows::NotDoneOnce, User::GoesOn);
        EXPECT_EQ(run.Go(), JobResult::Completed);
        EXPECT_EQ(run.Sent(), MovesOfTwoDiscs(kind) + 1);
        EXPECT_EQ(run.engineLog, std::vector<std::string>{"The robot had not done its move " + run.Name() +
                                                          " after a unit error or an unacknowledged move: it "
                                                          "was sent again."});
        EXPECT_FALSE(run.Has("41"));
        EXPECT_FALSE(run.Has("d89:1"));
        EXPECT_EQ(run.jobLog, std::vector<std::string>{});
    }
}

TEST(MoveInDoubt, EveryJobKindAsksTheUserWhenTheUnitCannotShowWhereTheDiscIs) {
    struct Case {
        User user;
        std::uint32_t result;
        const char* end;  // the end of the line
    };
    const Case cases[] = {
        {User::Fixes, JobResult::Completed, ": the user is asked."},
        {User::Ends, JobResult::Failed, ": the user is asked."},
        {User::Absent, JobResult::Failed, ", and nobody can be asked; the run ends."},
    };
    for (const Kind kind : kKinds) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + "/" +
                         std::to_string(static_cast<int>(c.user)));
            KindRun run(kind, Shows::Nothing, c.user);
            EXPECT_EQ(run.Go(), c.result);
            const std::string line =
                "After a unit error or an unacknowledged move the unit does not show where "
                "the disc of the move " +
                run.Name() + " is" + c.end;
            EXPECT_EQ(run.engineLog, std::vector<std::string>{line});
            // The move's own unit error question, then its answer.
            EXPECT_EQ(run.Has("41:" + Number(ActionWord(run.c.move, ActionFlags::Counted)) + ":256"),
                      c.user != User::Absent);
            EXPECT_EQ(run.Sent(), c.result == JobResult::Completed ? MovesOfTwoDiscs(kind) : 1);
            EXPECT_FALSE(run.Has("d89:1"));
        }
    }
}

// The user said to go on although the unit still shows nothing: the run trusts that, once.
TEST(MoveInDoubt, AContinueWithoutTheDiscShownGoesOnAsTheUserSaid) {
    KindRun run(Kind::BurnOnly, Shows::Nothing, User::GoesOn);
    EXPECT_EQ(run.Go(), JobResult::Completed);
    EXPECT_EQ(run.Sent(), 2);
    ASSERT_EQ(run.engineLog.size(), 2u);
    EXPECT_EQ(run.engineLog[1],
              "The unit still does not show the move HeldToBurner (8) done; the run goes on as "
              "the user said.");
}

// The unit stops answering while it is read: the job ends, as for any lost link.
TEST(MoveInDoubt, AUnitThatStopsAnsweringWhileItIsReadEndsTheJob) {
    for (const Kind kind : kKinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        KindRun run(kind, Shows::Done, User::GoesOn);
        run.robot.trayFinish = [&] {
            return !run.robot.actions.empty() && (run.robot.actions.back() & 0xFF) == int(run.c.move)
                       ? 0x80000000u
                       : 0x08u;
        };
        EXPECT_EQ(run.Go(), JobResult::Failed);
        EXPECT_EQ(run.Sent(), 1);
        if (kind == Kind::BurnAndPrint || kind == Kind::BurnAndPrintPrint) {
            EXPECT_EQ(run.jobLog,
                      std::vector<std::string>{"Disc 1 failed: the unit stopped answering; the run ends."});
        }
    }
}

// The robot reports a move done that it did not do, with no unit error: what its own end
// status shows (the arm still holding, the label still held), or the printer tray without
// the disc it was to take out, puts the move in doubt, and it is sent again.
TEST(MoveInDoubt, AMoveReportedDoneThatTheUnitShowsNotDoneIsSentAgain) {
    struct Case {
        Kind kind;
        std::uint32_t result;  // the move's end status when it was not done
    };
    const Case cases[] = {
        {Kind::BurnOnly, 0x200},          // HeldToBurner: the arm still holds the disc
        {Kind::PrintOnly, 0x40},          // the label still held
        {Kind::BurnAndPrintPrint, 0x40},  // the same
        {Kind::BurnAndPrint, 0x00},       // the swap: nothing on the printer tray
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        KindRun run(c.kind, Shows::NotDoneOnce, User::GoesOn);
        run.robot.inDoubt.clear();
        // Only the first of the moves ends as if not done; it is never in doubt.
        run.robot.resultOf[run.c.move] = c.result;
        // Only its first sending ends so: the result is taken as the move is sent.
        run.caller.onEvent = [&run](std::uint32_t, std::uint32_t) {
            if (run.Sent() >= 1) run.robot.resultOf.erase(run.c.move);
        };
        EXPECT_EQ(run.Go(), JobResult::Completed);
        EXPECT_EQ(run.Sent(), MovesOfTwoDiscs(c.kind) + 1);
        EXPECT_EQ(run.engineLog,
                  std::vector<std::string>{"The robot reported its move " + run.Name() +
                                           " done, but the unit shows it not done: it was sent "
                                           "again."});
        EXPECT_FALSE(run.Has("d89:1"));
    }
}

// A move to the eject ramp that the robot reports done having moved nothing leaves its disc on
// the printer tray, where the next burned disc would be dropped onto it: the tray is read
// after the move and the move sent again. The move goes after every disc of a kiosk run, and
// after a failed disc when failed discs go to the ramp.
TEST(MoveInDoubt, AMoveToTheEjectRampReportedDoneWithItsDiscStillOnThePrinterTrayIsSentAgain) {
    struct Case {
        const char* name;
        Kind kind;
        bool kiosk;
        bool firstDiscFails;
    };
    const Case cases[] = {
        {"print-only kiosk", Kind::PrintOnly, true, false},
        {"burn-and-print kiosk", Kind::BurnAndPrintPrint, true, false},
        {"burn-and-print, a failed disc to the ramp", Kind::BurnAndPrintPrint, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto setUp = [&c](KindRun& run) {
            run.kiosk = c.kiosk;
            run.ejectBad = c.firstDiscFails;
            if (c.firstDiscFails) run.burner.burnResults = {BurnerResult::OtherFailure, 0};
            // Gone from the tray; still on it.
            run.c = {ActionByte::PrinterToEject, {0x00, false}, {0x08, false}, {0x08, false}};
            run.robot.inDoubt.clear();
        };
        KindRun plain(c.kind, Shows::Done, User::GoesOn);
        setUp(plain);
        ASSERT_EQ(plain.Go(), JobResult::Completed);
        ASSERT_GE(plain.Sent(), 1);

        // Reported done (no doubt, an empty arm), but only its second sending moved the disc.
        KindRun run(c.kind, Shows::NotDoneOnce, User::GoesOn);
        setUp(run);
        EXPECT_EQ(run.Go(), JobResult::Completed);
        EXPECT_EQ(run.Sent(), plain.Sent() + 1) << "the next disc would land on the one left on the tray";
        EXPECT_EQ(run.engineLog, std::vector<std::string>{"The robot reported its move " + run.Name() +
                                                          " done, but the unit shows it not done: it was "
                                                          "sent again."});
        EXPECT_FALSE(run.Has("41"));
        // The failed disc is counted once, and no other.
        EXPECT_EQ(run.Has("d89:1"), c.firstDiscFails);
    }
}

// A print in doubt finds the disc still on the printer tray and a print held that is not the
// disc's label (its spooler job never went to the printer): the disc may be printed already,
// so it is not printed again on trust; the user is asked.
TEST(MoveInDoubt, APrintHeldThatIsNotTheDiscsLabelIsNeverPrintedOnIt) {
    for (const Kind kind : {Kind::PrintOnly, Kind::BurnAndPrintPrint}) {
        SCOPED_TRACE(static_cast<int>(kind));
        KindRun run(kind, Shows::NotDoneOnce, User::Fixes);
        // The daemon fed the disc's label to the printer, until the disc's print started: what
        // the printer holds then is something else.
        int labels = 0;
        bool printing = false;
        LabelOutcomes::Hooks hooks;
        hooks.lastLabelJob = [&] { return labels; };
        hooks.feed = [&](int) {
            return std::optional<brisquel::devicectl::LabelFeed>(
                brisquel::devicectl::LabelFeed{.fed = !printing});
        };
        run.caller.onEvent = [&](std::uint32_t kind, std::uint32_t) {
            if (kind == RobotEventKind::HandOverLabel) {
                ++labels;
                printing = false;
            }
            if (kind == RobotEventKind::PrintActionStarted) printing = true;
        };
        run.labels = hooks;
        EXPECT_EQ(run.Go(), JobResult::Completed);
        EXPECT_EQ(run.Sent(), MovesOfTwoDiscs(kind)) << "printed again";
        EXPECT_TRUE(run.Has("41:" + Number(ActionWord(run.c.move, ActionFlags::Counted)) + ":256"));
    }
}

// Print only: a unit error after the first disc was printed (its output basket full: the disc
// still on the printer tray, nothing held). The next label goes with the next pick, after the
// print is settled, so no label waits at the printer to be printed onto the first disc: the
// print is not sent again, the user is asked, and the second label follows the question.
TEST(MoveInDoubt, PrintOnlyHandsOffTheNextLabelOnlyAfterThePrintIsSettled) {
    KindRun run(Kind::PrintOnly, Shows::Nothing, User::Fixes);
    EXPECT_EQ(run.Go(), JobResult::Completed);
    EXPECT_EQ(run.Sent(), 2);
    const auto events = run.Events();
    const auto question = std::find(events.begin(), events.end(),
                                    "41:" + Number(ActionWord(run.c.move, ActionFlags::Counted)) + ":256");
    ASSERT_NE(question, events.end());
    EXPECT_EQ(std::count(events.begin(), question, std::string("81")), 1)
        << "a label went before the question";
    EXPECT_EQ(std::count(question, events.end(), std::string("81")), 1);
}

// A drop the robot reported done while its own end status shows the arm still holding the
// disc: the disc is neither where it was to go nor where it was taken from. It is not counted
// delivered, nor is the move sent again onto a full arm: the user is asked once, with the
// question of a drop that did not arrive (its place bit), and the run goes on once the unit
// shows the disc where it belongs.
TEST(MoveInDoubt, ADropAfterWhichTheArmStillHoldsTheDiscIsAsked) {
    struct Case {
        Kind kind;
        bool kiosk;
        ActionByte move;
        Reading fixed;  // what the unit shows once the user has put the disc in place
    };
    const Case cases[] = {
        {Kind::BurnOnly, false, ActionByte::BurnerToOutput, {0x00, false}},
        {Kind::PrintOnly, false, ActionByte::PrintToOutputPrintOnly, {0x00, false}},
        {Kind::PrintOnly, true, ActionByte::PrinterToEject, {0x00, false}},
        {Kind::BurnAndPrintPrint, false, ActionByte::PrintToOutput, {0x00, false}},
        {Kind::BurnAndPrintPrint, true, ActionByte::PrinterToEject, {0x00, false}},
        {Kind::BurnAndPrint, false, ActionByte::SwapLeft, {0x08, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toString(c.move) + std::string(c.kiosk ? " kiosk" : ""));
        const auto setUp = [&c](KindRun& run) {
            run.kiosk = c.kiosk;
            run.c.move = c.move;
            run.robot.inDoubt.clear();
            run.robot.trayFinish = [&run, &c] {
                const bool afterMove =
                    !run.robot.actions.empty() && (run.robot.actions.back() & 0xFF) == int(c.move);
                if (!afterMove) return 0x08u;
                return run.answered ? c.fixed.trayFinish : std::uint32_t{kStatusDiscOnArm};
            };
            run.burner.holdsDisc = [&run, &c] {
                const bool afterMove =
                    !run.robot.actions.empty() && (run.robot.actions.back() & 0xFF) == int(c.move);
                return afterMove && c.fixed.burnerHolds;
            };
        };
        KindRun plain(c.kind, Shows::Done, User::Fixes);
        setUp(plain);
        ASSERT_EQ(plain.Go(), JobResult::Completed);

        KindRun run(c.kind, Shows::Done, User::Fixes);
        setUp(run);
        // Only the first drop ends with the disc on the arm.
        run.robot.resultOf[c.move] = kStatusDiscOnArm;
        run.caller.onEvent = [&run, &c](std::uint32_t, std::uint32_t) {
            if (run.Sent() >= 1) run.robot.resultOf.erase(c.move);
        };
        EXPECT_EQ(run.Go(), JobResult::Completed);
        EXPECT_EQ(run.Sent(), plain.Sent()) << "sent again onto a full arm";
        EXPECT_EQ(run.engineLog, std::vector<std::string>{"The robot reported its move " + run.Name() +
                                                          " done, but the arm still holds its disc: the "
                                                          "user is asked."});
        const auto events = run.Events();
        EXPECT_EQ(std::count(events.begin(), events.end(),
                             "41:" + Number(ActionWord(c.move, ActionFlags::Counted)) + ":" +
                                 Number(kStatusError | RobotErrorPlace::FailedDrop)),
                  1);
        EXPECT_FALSE(run.Has("d89:1"));
    }
}

// One-disc runs: burner 0's tray cannot be read when the next blank is due after the last
// disc was sent to the output basket. It is not taken as empty (a blank would be dropped onto
// whatever it holds): the move is read again and, the tray still unreadable, the user is
// asked with the question of a drop that did not arrive; after the Continue the tray reads
// empty and the run goes on.
TEST(MoveInDoubt, AnUnreadableBurnerTrayBeforeADropIsAskedNotTakenAsEmpty) {
    KindRun run(Kind::BurnOnly, Shows::Done, User::Fixes);
    run.robot.inDoubt.clear();
    run.c.move = ActionByte::BurnerToOutput;
    // The closed tray reads 255 from the first disc's move to the output basket on, until
    // the user has looked.
    bool unreadable = false;
    run.burner.closedTray = [&run, &unreadable]() -> std::uint32_t {
        unreadable = unreadable || (run.Sent() >= 1 && !run.answered);
        return run.Sent() >= 1 && !run.answered ? 255u : 0u;
    };
    EXPECT_EQ(run.Go(), JobResult::Completed);
    const auto events = run.Events();
    const std::string question =
        "41:" + Number(ActionWord(ActionByte::BurnerToOutput, ActionFlags::Counted)) + ":" +
        Number(kStatusError | RobotErrorPlace::FailedDrop);
    EXPECT_EQ(std::count(events.begin(), events.end(), question), 1);
    // No blank went into the burner while its tray could not be read.
    const auto asked = std::find(events.begin(), events.end(), question);
    const auto secondPick = std::find(events.begin(), events.end(), "79:2:2");
    ASSERT_NE(secondPick, events.end());
    EXPECT_EQ(std::count(secondPick, asked, std::string("HeldToBurner/3")), 0);
    EXPECT_EQ(run.Sent(), 2);
    EXPECT_TRUE(unreadable);
}

// One-disc runs: the burner still holds the disc after every send of the move to the output
// basket (reported done each time). After the redoes the user is asked once, with the question
// of a drop that did not arrive (the output basket), not that of a pick from the burner: the
// settle has just closed its tray, so "check the burner tray is open" would be wrong.
TEST(MoveInDoubt, AMoveOutOfTheBurnerStillNotDoneAsksWhereItsDiscDidNotArrive) {
    KindRun run(Kind::BurnOnly, Shows::Done, User::Fixes);
    run.robot.inDoubt.clear();
    run.c.move = ActionByte::BurnerToOutput;
    run.burner.holdsDisc = [&run] { return run.Sent() >= 1 && !run.answered; };
    EXPECT_EQ(run.Go(), JobResult::Completed);
    const auto events = run.Events();
    const auto question = [](std::uint32_t place) {
        return "41:" + Number(ActionWord(ActionByte::BurnerToOutput, ActionFlags::Counted)) + ":" +
               Number(kStatusError | place);
    };
    EXPECT_EQ(std::count(events.begin(), events.end(), question(RobotErrorPlace::FailedDrop)), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), question(RobotErrorPlace::FailedPick)), 0);
    EXPECT_EQ(run.Sent(), 2 + 2) << "the first disc's move sent again twice before the question";
}

}  // namespace
}  // namespace jobtest
