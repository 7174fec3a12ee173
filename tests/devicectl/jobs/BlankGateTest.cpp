// The one gate before every move that takes a blank: whichever job kind runs, a Stop confirmed
// or a source changed just before such a move takes no blank, and the run ends as stopped (the
// discs made counted) or with the refusal (the file named); a move that takes no blank passes
// it unasked.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "devicectl/exports/BurnerResultText.h"
#include "devicectl/jobs/OneDiscJob.h"
#include "devicectl/jobs/PrintOnlyJob.h"
#include "tests/devicectl/jobs/EngineScenario.h"

namespace jobtest::blankgate {
namespace {

constexpr const char* kChange =
    "The source (size 10 bytes, now 4) changed since the job started: /data/a.bin";
constexpr int kQuantity = 3;

// The moves that take a blank from an input basket, by their bytes.
const std::set<ActionByte> kBlankMoves = {
    ActionByte::PickLeftToPrinter,
    ActionByte::PickRightToPrinter,
    ActionByte::PickLeftAndHold,
    ActionByte::PickRightAndHold,
    ActionByte::LeftToBurner,
    ActionByte::RightToBurner,
    ActionByte::LeftToBurnerAfterSwap,
    ActionByte::RightToBurnerAfterSwap,
    ActionByte::SwapLeft,
    ActionByte::SwapRight,
};

std::size_t BlanksTaken(const FakeRobot& robot) {
    return static_cast<std::size_t>(std::count_if(
        robot.actions.begin(), robot.actions.end(),
        [](std::uint32_t w) { return kBlankMoves.contains(static_cast<ActionByte>(w & 0xFF)); }));
}

enum class Kind { PrintOnly, OneDisc, Pipelined };
enum class Moment { Stop, SourceChanged };

const char* Name(Kind kind) {
    switch (kind) {
        case Kind::PrintOnly:
            return "print only";
        case Kind::OneDisc:
            return "one disc at a time";
        case Kind::Pipelined:
            return "burn and print";
    }
    return "?";
}

// The event that opens the position of disc `disc`: after it the gate before that disc's blank
// is the next to ask Stop.
bool OpensPositionOf(Kind kind, std::uint32_t eventKind, std::uint32_t code, std::int32_t disc) {
    const std::uint32_t progress =
        kind == Kind::Pipelined ? RobotEventKind::NewDiscPrinted : RobotEventKind::NewDisc;
    return eventKind == progress && code == static_cast<std::uint32_t>(disc);
}

std::uint32_t RunJob(EngineScenario& s, Kind kind) {
    BurnJobArguments job;
    job.context = EngineScenario::kContext;
    job.bufferSize = 4096;
    job.mode = 1;
    job.quantity = kQuantity;
    job.robot = s.RobotRecord();
    job.disc = s.DiscRecord();
    switch (kind) {
        case Kind::PrintOnly: {
            PrintOnlyArguments args;
            args.context = job.context;
            args.quantity = kQuantity;
            args.robot = job.robot;
            args.disc = job.disc;
            return RunPrintOnly(s.engine, args, false, {});
        }
        case Kind::OneDisc: {
            OneDiscArguments args;
            args.job = job;
            return RunOneDisc(s.engine, args, OneDiscWork::Burn);
        }
        case Kind::Pipelined:
            return s.engine.RunPipelined(job, PipelineWork::Burn, {}, {}, {});
    }
    return JobResult::Failed;
}

// A Stop confirmed, or a source changed, just before the move that would take the blank of
// disc N: no blank is taken from then on, and the run ends as it ends for that reason.
TEST(BlankGate, NoBlankIsTakenAfterAStopOrASourceChangeInAnyJobKind) {
    for (const Kind kind : {Kind::PrintOnly, Kind::OneDisc, Kind::Pipelined}) {
        for (const Moment moment : {Moment::Stop, Moment::SourceChanged}) {
            // A print-only run has no sources; the first disc's are looked at as the run starts.
            if (moment == Moment::SourceChanged && kind == Kind::PrintOnly) continue;
            for (std::int32_t disc = moment == Moment::Stop ? 1 : 2; disc <= kQuantity; ++disc) {
                SCOPED_TRACE(testing::Message()
                             << Name(kind) << (moment == Moment::Stop ? ", Stop" : ", a source")
                             << " before the blank of disc " << disc);
                EngineScenario s;
                bool stopped = false;
                s.caller.onEvent = [&](std::uint32_t event, std::uint32_t code) {
                    stopped = stopped || (moment == Moment::Stop && OpensPositionOf(kind, event, code, disc));
                };
                s.caller.answer = [&](std::uint32_t event, std::uint32_t, int) {
                    return event == RobotEventKind::StopPoll && stopped ? 0u : 1u;
                };
                if (moment == Moment::SourceChanged) {
                    s.burner.sourceChanges.assign(static_cast<std::size_t>(disc - 1), "");
                    s.burner.sourceChanges.push_back(kChange);
                }
                EXPECT_EQ(RunJob(s, kind), JobResult::Completed);
                s.CheckQuiet();
                const auto made = static_cast<std::uint32_t>(disc - 1);
                EXPECT_EQ(BlanksTaken(s.robot), made);
                // The end sequence ran.
                ASSERT_FALSE(s.robot.actions.empty());
                EXPECT_EQ(s.robot.actions.back() & 0xFF, static_cast<std::uint32_t>(ActionByte::EndOfRun));
                const auto events = s.Events();
                const std::string counts = made == 0 ? "d91" : "d91:" + std::to_string(made);
                EXPECT_EQ(std::count(events.begin(), events.end(), counts), moment == Moment::Stop ? 1 : 0);
                const std::string notStarted =
                    "Disc " + std::to_string(disc) + " not started, the run ends: " + kChange;
                EXPECT_EQ(std::count(s.engineLog.begin(), s.engineLog.end(), notStarted),
                          moment == Moment::SourceChanged ? 1 : 0);
                if (kind != Kind::PrintOnly) {
                    EXPECT_EQ(events.back(), moment == Moment::Stop ? "d89" : "d89:0:0xE0000");
                }
            }
        }
    }
}

// Every move that takes a blank asks Stop first and then the sources (for the disc after the
// first that it is for), and is not sent when either refuses; any other move is sent unasked,
// whatever the caller would answer.
TEST(BlankGate, OnlyMovesThatTakeABlankAreGated) {
    const ActionByte moves[] = {
        ActionByte::Print,
        ActionByte::PickLeftToPrinter,
        ActionByte::PickRightToPrinter,
        ActionByte::PickLeftAndHold,
        ActionByte::PickRightAndHold,
        ActionByte::HeldToBurner,
        ActionByte::LeftToBurner,
        ActionByte::RightToBurner,
        ActionByte::LeftToBurnerAfterSwap,
        ActionByte::RightToBurnerAfterSwap,
        ActionByte::BurnerToPrinter,
        ActionByte::BurnerToOutput,
        ActionByte::PrinterToEject,
        ActionByte::EndOfRun,
        ActionByte::BetweenDiscs,
        ActionByte::PickFromBurner,
        ActionByte::HeldToEject,
        ActionByte::SwapLeft,
        ActionByte::SwapRight,
        ActionByte::PrintToOutputPrintOnly,
        ActionByte::PrintToOutput,
        ActionByte::Clear,
    };
    for (const ActionByte move : moves) {
        SCOPED_TRACE(toString(move));
        const bool blank = kBlankMoves.contains(move);
        for (const Moment moment : {Moment::Stop, Moment::SourceChanged}) {
            EngineScenario s;
            s.engine.StoreRecords(s.RobotRecord(), s.DiscRecord(), EngineScenario::kContext);
            SourcesLook look(s.engine, [] { return 2; });
            s.burner.sourceChanges = {kChange};
            s.caller.answer = [&](std::uint32_t event, std::uint32_t, int) {
                return event == RobotEventKind::StopPoll && moment == Moment::Stop ? 0u : 1u;
            };
            const WorkerStart start = s.engine.StartAction(move, ActionFlags::Counted);
            EXPECT_EQ(start == WorkerStart::Refused, blank);
            EXPECT_EQ(s.robot.actions.size(), blank ? 0u : 1u);
            EXPECT_EQ(s.caller.counts["78"], blank ? 1 : 0);
            EXPECT_EQ(s.burner.sourceLooks, blank && moment == Moment::SourceChanged ? 1 : 0);
            const auto refusal = !blank                   ? JobEngine::BlankRefusal::None
                                 : moment == Moment::Stop ? JobEngine::BlankRefusal::Stopped
                                                          : JobEngine::BlankRefusal::SourcesChanged;
            EXPECT_EQ(s.engine.GateRefusal(), refusal);
            EXPECT_EQ(s.engine.SourcesRefusal(),
                      refusal == JobEngine::BlankRefusal::SourcesChanged ? BurnerCode::ReadFilesFailed : 0u);
        }
    }
}

// The pick of disc 2 finds its basket empty and the "Unit is empty!" question stands; blanks
// are put in and the user answers Continue, after which the robot picks again on its own. A
// Stop confirmed, or a source changed, while the question stood: that pick takes no blank, the
// robot is told to abort it, and the run ends as at any refusal of the gate (the discs made
// counted, or the refusal with the file named). Unchanged, the pick takes its blank.
TEST(BlankGate, TheRobotsPickAfterContinueOnAnEmptyBasketPassesTheGate) {
    for (const Kind kind : {Kind::PrintOnly, Kind::OneDisc, Kind::Pipelined}) {
        for (const auto moment :
             {std::optional<Moment>(), std::optional(Moment::Stop), std::optional(Moment::SourceChanged)}) {
            if (moment == Moment::SourceChanged && kind == Kind::PrintOnly) continue;
            SCOPED_TRACE(testing::Message() << Name(kind) << ", "
                                            << (!moment                  ? "nothing"
                                                : moment == Moment::Stop ? "a Stop"
                                                                         : "a source change")
                                            << " while the question stood");
            EngineScenario s;
            s.robot.left = 1;
            s.robot.refillOnQuestion = kQuantity;
            bool asked = false;
            s.caller.onEvent = [&](std::uint32_t event, std::uint32_t) {
                asked = asked || event == RobotEventKind::ActionFailed;
            };
            s.caller.answer = [&](std::uint32_t event, std::uint32_t, int) {
                return event == RobotEventKind::StopPoll && asked && moment == Moment::Stop ? 0u : 1u;
            };
            // The look at disc 2's sources as its pick is sent, then the one at the Continue.
            if (moment == Moment::SourceChanged) s.burner.sourceChanges = {"", "", kChange};
            EXPECT_EQ(RunJob(s, kind), JobResult::Completed);
            s.CheckQuiet();
            EXPECT_EQ(s.robot.continueGatesAsked, 1);
            if (!moment) {
                // Discs 2 and 3 from the blanks put in.
                EXPECT_EQ(s.robot.left, 1) << testing::PrintToString(s.Events());
                continue;
            }
            // Disc 1 made; the blanks put in stay in the basket.
            EXPECT_EQ(s.robot.left, kQuantity);
            EXPECT_EQ(s.robot.actions.back() & 0xFF, static_cast<std::uint32_t>(ActionByte::EndOfRun));
            const auto events = s.Events();
            if (moment == Moment::Stop) {
                EXPECT_EQ(std::count(events.begin(), events.end(), "d91:1"), 1);
            } else {
                EXPECT_EQ(events.back(), "d89:0:0xE0000");
                EXPECT_EQ(std::count(s.engineLog.begin(), s.engineLog.end(),
                                     std::string("Disc 2 not started, the run ends: ") + kChange),
                          1);
            }
        }
    }
}

// A move that takes a blank sent again while a move in doubt is settled takes a new blank: it
// passes the gate, and one it refuses is not sent; the settle then ends as an empty pick, so
// the job hears the refusal as after any pick (SwitchBaskets gives it at once). Any other move
// sent again passes unasked.
TEST(BlankGate, AMoveSentAgainPassesTheGate) {
    EngineScenario s;
    s.engine.StoreRecords(s.RobotRecord(), s.DiscRecord(), EngineScenario::kContext);
    s.caller.answer = AnswerByKind({{RobotEventKind::StopPoll, 0}});
    std::uint32_t jobResult = JobResult::Completed;
    EXPECT_TRUE(s.engine.ActOnce(ActionByte::HeldToBurner, ActionFlags::Counted, jobResult).has_value());
    EXPECT_EQ(s.caller.counts["78"], 0);
    EXPECT_FALSE(s.engine.ActOnce(ActionByte::PickLeftAndHold, ActionFlags::Counted, jobResult).has_value());
    EXPECT_EQ(BlanksTaken(s.robot), 0u);
    EXPECT_EQ(s.caller.counts["78"], 1);
    EXPECT_EQ(jobResult, JobResult::Completed);
    EXPECT_EQ(s.engine.GateRefusal(), JobEngine::BlankRefusal::Stopped);
    EXPECT_TRUE(s.engine.BlankRefusedInMove());
    int basket = 0;
    auto refused = JobEngine::BlankRefusal::None;
    EXPECT_FALSE(s.engine.SwitchBaskets(ActionByte::PickLeftAndHold, ActionByte::PickRightAndHold, basket, 0,
                                        jobResult, refused));
    EXPECT_EQ(refused, JobEngine::BlankRefusal::Stopped);
    EXPECT_EQ(s.robot.actions.size(), 1u);  // no Clear, no other basket's pick
    EXPECT_EQ(jobResult, JobResult::Completed);
}

// Disc 2's pick ends in a unit error having taken nothing, and the user answers Continue after
// a source changed meanwhile: the unit, read, shows the pick not done, and its redo is refused
// at the gate. A swap's burned disc is still taken out, by the move that takes no blank, and
// the run ends with the refusal; no blank is taken after disc 1's.
TEST(BlankGate, TheRedoOfAPickInDoubtPassesTheGate) {
    for (const Kind kind : {Kind::OneDisc, Kind::Pipelined}) {
        SCOPED_TRACE(Name(kind));
        EngineScenario s;
        const ActionByte pick = kind == Kind::OneDisc ? ActionByte::PickLeftAndHold : ActionByte::SwapLeft;
        // Burner 0, closed to be read, holds the burned disc of a swap that took nothing until
        // the take-out.
        bool swapInDoubt = false;
        s.burner.holdsDisc = [&] {
            return swapInDoubt &&
                   std::none_of(s.robot.actions.begin(), s.robot.actions.end(), [](std::uint32_t w) {
                       return (w & 0xFF) == static_cast<std::uint32_t>(ActionByte::BurnerToPrinter);
                   });
        };
        s.caller.onEvent = [&](std::uint32_t event, std::uint32_t code) {
            if (!OpensPositionOf(kind, event, code, 2)) return;
            swapInDoubt = kind == Kind::Pipelined;
            // The pick took nothing: the arm is empty, the printer tray too (a swap's burned disc
            // is still in the burner); after the take-out the printer tray holds it.
            s.robot.inDoubt = {pick};
            s.robot.nextResultsOf[pick] = {0};
            s.robot.trayFinishes = {0x00, 0x00, 0x08};
        };
        // The looks as the run starts and at disc 2's pick find nothing; the one at its redo does.
        s.burner.sourceChanges = {"", "", kChange};
        EXPECT_EQ(RunJob(s, kind), JobResult::Completed);
        s.CheckQuiet();
        const auto events = s.Events();
        SCOPED_TRACE(testing::PrintToString(events));
        EXPECT_EQ(BlanksTaken(s.robot), 2u);  // disc 1's, and disc 2's pick that took nothing
        EXPECT_EQ(s.robot.left, 99);
        EXPECT_EQ(events.back(), "d89:0:0xE0000");
        EXPECT_EQ(std::count(s.engineLog.begin(), s.engineLog.end(),
                             std::string("Disc 2 not started, the run ends: ") + kChange),
                  1);
        if (kind == Kind::Pipelined) {
            const auto takeOut = std::find_if(events.begin(), events.end(), [](const std::string& e) {
                return e.starts_with("BurnerToPrinter/");
            });
            EXPECT_NE(takeOut, events.end());
        }
    }
}

}  // namespace
}  // namespace jobtest::blankgate
