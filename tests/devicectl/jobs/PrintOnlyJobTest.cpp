// Print only on the scripted robot (and burner 0 when the unit has a drive): each scenario
// compared as its whole timeline.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <optional>

#include "devicectl/jobs/PrintOnlyJob.h"
#include "tests/devicectl/jobs/EngineScenario.h"

namespace jobtest {
namespace {

struct PrintOnlyScenario : EngineScenario {
    PrintOnlyArguments args;
    bool hasDrive = false;
    std::vector<std::string> logged;
    LabelOutcomes::Hooks labels;

    PrintOnlyScenario() {
        args.context = kContext;
        args.quantity = 3;
    }
    std::uint32_t Go() {
        args.robot = RobotRecord();
        args.disc = DiscRecord();
        const std::uint32_t result = RunPrintOnly(
            engine, args, hasDrive, [this](std::string_view text) { logged.emplace_back(text); }, labels);
        CheckQuiet();
        return result;
    }
};

// Each disc's label is asked for while its pick runs, once the print before it is settled.
constexpr const char* kCountedThree =
    "65 | 32 79:1:3 78 PickLeftToPrinter/3 81 26 83 tf 78 PrintToOutputPrintOnly/3 84 26"
    " | 79:2:3 78 PickLeftToPrinter/3 81 26 83 tf 78 PrintToOutputPrintOnly/3 84 26"
    " | 79:3:3 78 PickLeftToPrinter/3 81 26 83 tf 78 PrintToOutputPrintOnly/3 84 26"
    " | ls EndOfRun/3 26 tf";

TEST(PrintOnlyJob, CountedRunOfThree) {
    PrintOnlyScenario run;
    EXPECT_EQ(run.Go(), JobResult::Completed);
    EXPECT_EQ(run.Events(), Words(kCountedThree));
    EXPECT_EQ(run.printsSent, -3);
    EXPECT_EQ(run.burner.createdWith, 0u);  // no drive: burner 0 is left alone
}

TEST(PrintOnlyJob, Kiosk) {
    struct Case {
        const char* name;
        bool drive;
        const char* expected;
    };
    const Case cases[] = {
        {"with a drive: burner 0's tray opens for every pick and closes before printing", true,
         "b:Load 65 | 32 79:1:2 b:Eject 78 PickLeftToPrinter/C 81 26 b:Load 83 tf 78 Print/3 84 26"
         " PrinterToEject/3 26 tf"
         " | 79:2:2 b:Eject 78 PickLeftToPrinter/C 81 26 b:Load 83 tf 78 Print/3 84 26 PrinterToEject/3 "
         "26 tf"
         " | b:Eject ls EndOfRun/3 26 b:Load tf"},
        {"without a drive: only the flags and the eject ramp", false,
         "65 | 32 79:1:2 78 PickLeftToPrinter/C 81 26 83 tf 78 Print/3 84 26 PrinterToEject/3 26 tf"
         " | 79:2:2 78 PickLeftToPrinter/C 81 26 83 tf 78 Print/3 84 26 PrinterToEject/3 26 tf"
         " | ls EndOfRun/3 26 tf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrintOnlyScenario run;
        run.hasDrive = c.drive;
        run.args.quantity = 2;
        run.args.kiosk = true;
        EXPECT_EQ(run.Go(), JobResult::Completed);
        EXPECT_EQ(run.Events(), Words(c.expected));
        EXPECT_EQ(run.burner.createdWith, c.drive ? 1u : 0u);
    }
}

// Stop heard before the second disc's pick (the first disc's print move was under way as it
// came): nothing is picked and no label goes. Stop heard before the second disc's print: that
// disc is not printed; its label is cancelled at the spooler and withdrawn from the printer's
// daemon, the print the printer holds is dropped, and the disc goes to the eject ramp, the
// one way off the printer tray unprinted.
TEST(PrintOnlyJob, StopTakesNoNewDiscAndPrintsNoneAfterIt) {
    struct Case {
        const char* name;
        int poll;  // the Stop poll answered 0, from 0
        const char* expected;
        std::vector<int> dropped;  // label jobs cancelled and withdrawn
        int printsSent;
        std::vector<std::string> logged;
    };
    const Case cases[] = {
        {"before the second pick",
         2,
         "65 | 32 79:1:5 78 PickLeftToPrinter/3 81 26 83 tf 78 PrintToOutputPrintOnly/3 84 26"
         " | 79:2:5 78 | ls EndOfRun/3 26 tf d91:1",
         {},
         -1,
         {"Stopped: 1 disc made (to the output basket), 0 failed, 0 left unprinted."}},
        {"before the second print",
         3,
         "65 | 32 79:1:5 78 PickLeftToPrinter/3 81 26 83 tf 78 PrintToOutputPrintOnly/3 84 26"
         " | 79:2:5 78 PickLeftToPrinter/3 81 26 83 tf 78 DiscardPrint/- 26 PrinterToEject/3 26 tf"
         " | ls EndOfRun/3 26 tf d91:1:0x10001",
         {2},
         -2,  // the first label printed, the second dropped
         {"Stopped: disc 2 was not printed; it goes to the eject ramp and its label was withdrawn. The "
          "printer held a print after that, which it dropped.",
          "Stopped: 1 disc made (to the output basket), 0 failed, 1 left unprinted (to the eject ramp)."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrintOnlyScenario run;
        run.args.quantity = 5;
        FakeLabelJobs jobs;
        run.labels = jobs.Hooks(run.caller);
        jobs.RecordCancels(run.labels);
        jobs.RecordWithdrawals(run.labels, true);
        run.caller.answer = [&c](std::uint32_t kind, std::uint32_t, int seen) {
            return kind == 78 && seen == c.poll ? 0u : 1u;
        };
        EXPECT_EQ(run.Go(), JobResult::Completed);
        EXPECT_EQ(run.Events(), Words(c.expected));
        EXPECT_EQ(jobs.cancelled, c.dropped);
        EXPECT_EQ(jobs.withdrawn, c.dropped);
        EXPECT_EQ(run.printsSent, c.printsSent);
        EXPECT_EQ(run.logged, c.logged);
    }
}

// A pick whose wait is given up (a Stop as a slow move runs) ends the run: the label handed
// off with it is cancelled at the spooler and withdrawn from the daemon, so that it cannot wait
// at the printer for the next disc.
TEST(PrintOnlyJob, RunEndedDuringAPickWithdrawsTheLabelHandedOffWithIt) {
    PrintOnlyScenario run;
    FakeLabelJobs jobs;
    run.labels = jobs.Hooks(run.caller);
    jobs.RecordCancels(run.labels);
    jobs.RecordWithdrawals(run.labels, false);
    run.caller.answer = [](std::uint32_t kind, std::uint32_t, int seen) {
        return kind == 26 && seen == 0 ? 0u : 1u;
    };
    EXPECT_EQ(run.Go(), JobResult::Failed);
    EXPECT_EQ(run.Events(), Words("65 | 32 79:1:3 78 PickLeftToPrinter/3 81 26"));
    EXPECT_EQ(jobs.cancelled, std::vector<int>{1});
    EXPECT_EQ(jobs.withdrawn, std::vector<int>{1});
}

TEST(PrintOnlyJob, ContinuousRunEndsWhenTheInputIsEmpty) {
    PrintOnlyScenario run;
    run.args.continuous = true;
    run.robot.left = 2;
    run.caller.answer = AnswerByKind({{41, CallbackAnswer::InputEmpty}});
    EXPECT_EQ(run.Go(), JobResult::Completed);
    EXPECT_EQ(
        run.Events(),
        Words("65 | 32 79:1:0xFFFFFFFF 78 PickLeftToPrinter/C 81 26 83 tf 78 PrintToOutputPrintOnly/3 84 26"
              " | 79:2:0xFFFFFFFF 78 PickLeftToPrinter/C 81 26 83 tf 78 PrintToOutputPrintOnly/3 84 26"
              " | 79:3:0xFFFFFFFF 78 PickLeftToPrinter/C 41 81 26 Clear/- 26 82"
              " | ls EndOfRun/3 26 tf"));
    EXPECT_EQ(run.printsSent, -2);
}

TEST(PrintOnlyJob, CountedRunSwitchesBasketsAndAsksForMediaWithCodeOne) {
    PrintOnlyScenario run;
    run.args.quantity = 2;
    run.robot.left = 0;
    run.robot.right = 1;
    run.caller.answer = AnswerByKind({{41, CallbackAnswer::InputEmpty}, {52, CallbackAnswer::Continue}});
    run.caller.onEvent = [&run](std::uint32_t kind, std::uint32_t) {
        if (kind == 49) run.robot.left = 5;  // the user refills the left basket
    };
    EXPECT_EQ(run.Go(), JobResult::Completed);
    EXPECT_EQ(run.Events(),
              Words("65 | 32 79:1:2 78 PickLeftToPrinter/3 41 81 26 Clear/- 26 78 PickRightToPrinter/3 26"
                    " 83 tf 78 PrintToOutputPrintOnly/3 84 26"
                    " | 79:2:2 78 PickRightToPrinter/3 41 81 26 49:1 52 78 PickLeftToPrinter/3 26"
                    " 83 tf 78 PrintToOutputPrintOnly/3 84 26"
                    " | ls EndOfRun/3 26 tf"));
}

// A Stop confirmed as the left basket runs empty: the right basket is not picked from, the label
// handed off for the disc that never came is withdrawn, and the run ends as stopped.
TEST(PrintOnlyJob, ABasketSwitchPicksNothingAfterAStop) {
    PrintOnlyScenario run;
    run.args.quantity = 2;
    run.robot.left = 1;
    run.robot.right = 5;
    FakeLabelJobs jobs;
    run.labels = jobs.Hooks(run.caller);
    jobs.RecordCancels(run.labels);
    jobs.RecordWithdrawals(run.labels, false);
    bool stop = false;
    run.caller.onEvent = [&, labels = run.caller.onEvent](std::uint32_t kind, std::uint32_t code) {
        labels(kind, code);
        stop = stop || kind == 41;
    };
    run.caller.answer = [&](std::uint32_t kind, std::uint32_t, int) -> std::uint32_t {
        if (kind == 41) return CallbackAnswer::InputEmpty;
        return kind == 78 && stop ? 0u : 1u;
    };
    EXPECT_EQ(run.Go(), JobResult::Completed);
    EXPECT_EQ(run.Events(),
              Words("65 | 32 79:1:2 78 PickLeftToPrinter/3 81 26 83 tf 78 PrintToOutputPrintOnly/3 84 26"
                    " | 79:2:2 78 PickLeftToPrinter/3 41 81 26 Clear/- 26 78"
                    " | ls EndOfRun/3 26 tf d91:1"));
    EXPECT_EQ(run.robot.right, 5) << "nothing picked from the right basket";
    EXPECT_EQ(jobs.cancelled, std::vector<int>{2});
    EXPECT_EQ(jobs.withdrawn, std::vector<int>{2});
}

// The printer tray closes empty after the pick onto it: the pick is read as not done and sent
// again; when that finds the basket empty, the tray is opened and the user asked for a disc.
TEST(PrintOnlyJob, PrinterTrayWithoutADiscIsOpenedAndTheUserAsked) {
    struct Case {
        const char* name;
        int left;
        std::deque<std::uint32_t> trayFinishes;
        const char* expected;
    };
    const Case cases[] = {
        {"the pick is sent again",
         100,
         {0x00, 0x00, 0x08},
         "65 | 32 79:1:1 78 PickLeftToPrinter/3 81 26 83 tf tf 78 PickLeftToPrinter/3 26 tf tf 78"
         " PrintToOutputPrintOnly/3 84 26 | ls EndOfRun/3 26 tf"},
        {"the basket is empty when it is: the user is asked",
         1,
         {0x00, 0x00, 0x00, 0x08},
         "65 | 32 79:1:1 78 PickLeftToPrinter/3 81 26 83 tf tf 78 PickLeftToPrinter/3 41 26 Clear/- 26 tf "
         "es "
         "53 56"
         " ls tf 78 PrintToOutputPrintOnly/3 84 26 | ls EndOfRun/3 26 tf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrintOnlyScenario run;
        run.args.quantity = 1;
        run.robot.left = c.left;
        run.robot.trayFinishes = c.trayFinishes;
        run.robot.statuses = {0x48, 0x00};  // the label is held; then no cover, no error bits
        run.caller.answer = AnswerByKind({{41, CallbackAnswer::InputEmpty}, {56, CallbackAnswer::Continue}});
        EXPECT_EQ(run.Go(), JobResult::Completed);
        EXPECT_EQ(run.Events(), Words(c.expected));
    }
}

TEST(PrintOnlyJob, CancelAtAGatingEventEndsWithZero) {
    struct Case {
        std::uint32_t kind;
        int seen;
        const char* expected;
    };
    const Case cases[] = {
        {81, 0, "65 | 32 79:1:2 78 PickLeftToPrinter/3 81"},
        {84, 0, "65 | 32 79:1:2 78 PickLeftToPrinter/3 81 26 83 tf 78 PrintToOutputPrintOnly/3 84"},
        {81, 1,
         "65 | 32 79:1:2 78 PickLeftToPrinter/3 81 26 83 tf 78 PrintToOutputPrintOnly/3 84 26"
         " | 79:2:2 78 PickLeftToPrinter/3 81"},
        // The pick's wait, then the print's (a cancel before a pick is the gate's Stop poll).
        {26, 0, "65 | 32 79:1:2 78 PickLeftToPrinter/3 81 26"},
        {26, 1, "65 | 32 79:1:2 78 PickLeftToPrinter/3 81 26 83 tf 78 PrintToOutputPrintOnly/3 84 26"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        PrintOnlyScenario run;
        run.args.quantity = 2;
        run.caller.answer = [&c](std::uint32_t kind, std::uint32_t, int seen) {
            return kind == c.kind && seen == c.seen ? 0u : 1u;
        };
        EXPECT_EQ(run.Go(), JobResult::Failed);
        EXPECT_EQ(run.Events(), Words(c.expected));
    }
}

TEST(PrintOnlyJob, DriveThatCannotBeMadeFailsBeforeAnyMotion) {
    PrintOnlyScenario run;
    run.hasDrive = true;
    run.burner.createResult = false;
    EXPECT_EQ(run.Go(), JobResult::Failed);
    EXPECT_EQ(run.Events(), Words("d76"));
}

// Every disc was printed: an unreadable printer tray at the very end is logged, not turned
// into a cancelled job.
TEST(PrintOnlyJob, FinalTrayReadFailingStillCompletes) {
    PrintOnlyScenario run;
    run.args.quantity = 1;
    run.robot.trayFinishes = {0x08, 0x80000000};
    EXPECT_EQ(run.Go(), JobResult::Completed);
    ASSERT_EQ(run.logged.size(), 1u);
    EXPECT_EQ(run.Events().back(), "tf");
}

// The spooler ends each disc's label job: one the printer's monitor deleted (a jam) makes its
// disc a failed one, with an event-log line and the count in kind 89; the disc keeps its way
// to the output. A label job that never ends is waited for a minute at the end: its disc fails
// too.
TEST(PrintOnlyJob, DiscWhoseLabelJobWasCancelledAtThePrinterFails) {
    constexpr std::int32_t kDeleted = 256, kProcessing = 16, kUnknown = 87 << 16;
    struct Case {
        const char* name;
        std::map<int, std::int32_t> states;  // by job id (1 the first disc's); others printed
        const char* ending;
        std::vector<std::string> logged;
        std::uint64_t minWait;
    };
    const Case cases[] = {
        {"all printed or forgotten", {{3, kUnknown}}, "ls EndOfRun/3 26 tf", {}, 0},
        {"the second one jammed",
         {{2, kDeleted}},
         "ls EndOfRun/3 26 tf d89:1",
         {"Disc 2 failed: its label (print job 2) was cancelled at the printer before it printed (a paper "
          "jam or "
          "a cancelled print)."},
         0},
        {"the last one never ends",
         {{3, kProcessing}},
         "ls EndOfRun/3 26 tf d89:1",
         {"Disc 3 failed: its label (print job 3) had not printed when the job ended: it was still printing "
          "at the "
          "spooler."},
         60'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrintOnlyScenario run;
        FakeLabelJobs jobs{c.states};
        run.labels = jobs.Hooks(run.caller);
        const std::uint64_t began = run.clock.NowMs();
        EXPECT_EQ(run.Go(), JobResult::Completed);
        const auto ending = Words(c.ending);
        EXPECT_EQ(LastEntries(run.Events(), ending.size()), ending);
        EXPECT_EQ(run.logged, c.logged);
        EXPECT_GE(run.clock.NowMs() - began, c.minWait);
        EXPECT_LT(run.clock.NowMs() - began, c.minWait + 10'000);
        EXPECT_EQ(run.robot.actions.size(), 7u);  // three picks, three prints to the output, the end
    }
}

TEST(PrintOnlyJob, WithoutRobotRecordRunsSilently) {
    PrintOnlyScenario run;
    run.withRobotRecord = false;
    run.args.quantity = 2;
    EXPECT_EQ(run.Go(), JobResult::Completed);
    EXPECT_EQ(run.Events(), Words("PickLeftToPrinter/3 tf PrintToOutputPrintOnly/3 PickLeftToPrinter/3 tf"
                                  " PrintToOutputPrintOnly/3 ls EndOfRun/3 tf"));
}

// A print from elsewhere that the printer holds is dropped before the first pick, with which
// the job's first label goes; one behind it at the spooler is cancelled (here the spooler
// refuses, and the line says so).
TEST(PrintOnlyJob, PrintFromElsewhereGoesBeforeTheFirstLabel) {
    namespace sp = brisquel::spooler;
    PrintOnlyScenario run;
    FakeLabelJobs jobs;
    run.labels = jobs.Hooks(run.caller);
    run.labels.openJobs = [] {
        return std::vector<sp::JobInfo>{{4, sp::JobState::Processing, "photo", false},
                                        {5, sp::JobState::Pending, "more", false}};
    };
    std::vector<int> cancelled;
    run.labels.cancelJob = [&](int id) {
        cancelled.push_back(id);
        return false;
    };
    EXPECT_EQ(run.Go(), JobResult::Completed);
    EXPECT_EQ(cancelled, std::vector<int>{5});
    const std::string tail = ", so that no disc of the job carries it.";
    EXPECT_EQ(run.logged,
              (std::vector<std::string>{"Print job 5 (\"more\"), not a label of this job, was on its way to "
                                        "the printer when the job started: the spooler did not cancel it" +
                                            tail,
                                        "Print job 4 (\"photo\"), not a label of this job, was on its way to "
                                        "the printer when the job started: the printer dropped it" +
                                            tail}));
    const auto events = run.Events();
    ASSERT_GE(events.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 8),
              Words("65 | 32 79:1:3 DiscardPrint/- 26 78 PickLeftToPrinter/3 81"));
    EXPECT_EQ(std::count(events.begin(), events.end(), "DiscardPrint/-"), 1);
}
}  // namespace
}  // namespace jobtest
