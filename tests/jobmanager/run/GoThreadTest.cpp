/*
 * Drives GO, Stop and Close against a fake device library and checks the device calls, the queue
 * rows and what the window shows. Tests append rows, script the fake's answers, start a run and
 * pump the sink until a condition holds, because the worker's results reach the window and the
 * queue by way of the sink. Jobs are told apart by their Quantity, such as 11, 13 and 17. A unit
 * is held by one worker at a time: the watch thread, which idles the device, gives way to the go
 * thread and takes over again after the run.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "devicectl/exports/BurnerResultText.h"
#include "devicectl/exports/RunRefusal.h"
#include "jobmanager/projects/CAudioProjectFile.h"
#include "jobmanager/run/QueueRefresh.h"
#include "tests/jobmanager/run/RunScenario.h"
#include "tests/support/TempRoot.h"

namespace brisquel::jobmanager::test {
namespace {

using fakedevicelib::FakeCall;
using fakedevicelib::FindArg;

TEST_F(RunScenario, WatchThreadIdlesWithTheRobotRecord) {
    // Waiting for three calls shows that the thread keeps idling the unit and does not stop after
    // one call.
    ASSERT_TRUE(sink.PumpUntil([this] { return fake->CallsOf("dllIdle").size() >= 3; }));
    FakeCall idle = fake->CallsOf("dllIdle").front();
    EXPECT_EQ(IntArg(idle, 0), 0);
    EXPECT_EQ(IntArg(idle, 1), 0);
    // This check must end the test when it fails, because the next line dereferences the pointer.
    ASSERT_NE(FindArg<RobotCallbackRecord>(idle), nullptr);
    EXPECT_EQ(*FindArg<RobotCallbackRecord>(idle), callbacks.robot);
    // A second start while the watch thread runs is ignored.
    EXPECT_FALSE(supervisor->StartWatchThread(0));
}

TEST_F(RunScenario, EmptyQueueResetsSetsSpeedsAndIsWatchedAgain) {
    const char* speeds[] = {"CDRead", "CDWrite", "AudioCDRead", "AudioCDWrite", "DVDRead", "DVDWrite"};
    // Writes 2 to 7 in the order of the names. As the values all differ, two speeds swapped in the
    // device call would show.
    for (int i = 0; i < 6; ++i) settings.WriteInt(speeds[i], 2 + i);
    // An empty queue has nothing enabled: GO refuses.
    supervisor->OnOK();
    // The refusal alone is not the end: the test also waits until the unit is watched again, so
    // that the next GO starts from the idle state.
    ASSERT_TRUE(sink.PumpUntil([this] { return !ui.messages.empty() && Watched(); }));
    ASSERT_EQ(ui.messages, std::vector<std::string>{"No jobs enabled"});
    EXPECT_TRUE(fake->CallsOf("dllResetMachine").empty());

    // A queue that is empty for the go thread (its one row lost its job): the unit is still
    // reset and its speeds set.
    ui.messages.clear();
    // This row gets past the check for enabled jobs, unlike the empty queue above, but it has no
    // record that the go thread could run.
    queue.AppendWithoutRecord();
    RunQueue();
    EXPECT_TRUE(ui.messages.empty());
    ASSERT_EQ(ResetFlags(), std::vector<std::int64_t>{0});
    FakeCall reset = fake->CallsOf("dllResetMachine").front();
    EXPECT_EQ(*FindArg<RobotCallbackRecord>(reset), callbacks.robot);
    EXPECT_EQ(*FindArg<DiscCallbackRecord>(reset), callbacks.disc);
    auto speedCalls = fake->CallsOf("dllSetDriveSpeeds");
    ASSERT_EQ(speedCalls.size(), 1u);
    std::vector<std::int64_t> args;
    for (std::size_t i = 0; i < 8; ++i) args.push_back(IntArg(speedCalls[0], i));
    // After two zeros come the six speeds, in the order in which the settings were written above.
    EXPECT_EQ(args, (std::vector<std::int64_t>{0, 0, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(ui.picture, GoPicture::kGo);
    EXPECT_EQ(ui.commits, 2) << "one for each GO that stopped the watch thread";
    EXPECT_TRUE(PrintedQuantities().empty());
}

TEST_F(RunScenario, WorkersAndGoLeaveTheirTraceLines) {
    queue.Append(PrintJob(11));
    RunQueue();
    // The file is read whole after the run. Only the presence of the lines is checked, not their
    // order.
    std::ifstream file(traceRoot / "guidebug.txt");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (const char* line :
         {"CSpindlecastDlg::RunWatchThread", "CSpindlecastDlg::OnOK", "CSpindlecastDlg::RunGoThread"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(RunScenario, ResetFailureRunsNothing) {
    // A result of 0 from the reset means failure. The run then ends before the drive speeds are
    // set and before a job is called.
    fake->SetResult("dllResetMachine", 0);
    queue.Append(PrintJob(11));
    RunQueue();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Unable to reset unit!"});
    EXPECT_TRUE(fake->CallsOf("dllSetDriveSpeeds").empty());
    EXPECT_TRUE(PrintedQuantities().empty());
    EXPECT_TRUE(GoRunOver());
}

TEST_F(RunScenario, DisabledRowIsNotRunButKeepsTheOrder) {
    // With the Queue setting at 0 the boxes of the rows that ran stay ticked; at 1 they are
    // cleared.
    struct Case {
        int queueSetting;
        bool checksAfter;
    };
    for (Case c : {Case{0, true}, Case{1, false}}) {
        SCOPED_TRACE(c.queueSetting);
        settings.WriteInt("Queue", c.queueSetting);
        FakeQueue rows;
        JobRecord* first = rows.Append(PrintJob(11));
        rows.Append(PrintJob(13), false);
        JobRecord* third = rows.Append(PrintJob(17));
        supervisor->SetQueue(0, &rows);
        ScriptDefaults();
        JobGate gate;
        Hold("dllPrintOnly", gate);
        ui.buttonTexts.clear();
        RunQueue();
        EXPECT_EQ(PrintedQuantities(), (std::vector<int>{11, 17}));
        // A row that has run moves to the end. With the disabled row moved in its turn as well, 11
        // 13 17 becomes 13 17 11, then 17 11 13, then 11 13 17 again. Left in place, the disabled
        // row would end up first.
        EXPECT_EQ(rows.Quantities(), (std::vector<int>{11, 13, 17}));
        // The counts are 100 plus the job's Quantity, so a result written into another row's
        // record would show.
        EXPECT_EQ(first->FailedDiscs, 111);
        EXPECT_EQ(third->FailedDiscs, 117);
        EXPECT_EQ(rows.GetCheck(0), c.checksAfter);
        EXPECT_FALSE(rows.GetCheck(1));
        EXPECT_EQ(rows.GetCheck(2), c.checksAfter);
        EXPECT_EQ(rows.At(0).progressShown, 1);
        EXPECT_FALSE(rows.At(0).progress);
        EXPECT_EQ(rows.At(1).progressShown, 0);
        EXPECT_EQ(rows.RunningRow(), -1);
        // The local queue dies at the end of this pass, so the supervisor must be pointed back at
        // the fixture's queue first.
        supervisor->SetQueue(0, &queue);
    }
}

// After its run a row shows its result as a refresh of the row would: the result once its
// Enable box is cleared (queue mode), "Ready" while it stays ticked; in queue mode a run the
// printer was refused to keeps its box ticked and says why. Without the queue on
// screen (wizard mode) a run the printer was refused to says why in a box, and what to do.
TEST_F(RunScenario, RowShowsItsResultAfterItsRun) {
    // One row of the table: the Queue setting, what the job call returns and writes into the
    // record, and the status text expected afterwards. A null box means that no message box may
    // appear.
    struct Case {
        int queueSetting;
        std::uint64_t result;
        int failed;
        const char* status;
        std::uint32_t refusal = 0;
        const char* box = nullptr;
        // A run a Stop ended: the discs made and left unmade (-1: not stopped).
        int made = -1;
        int unmade = 0;
    };
    const char* notOperator =
        "The job did not start: no disc was burned or printed.\r\n\r\nThis user may not hold the printer "
        "(not "
        "an operator).\r\nAsk an administrator to add you to group lpadmin, then press GO again.";
    // The same outcome can read differently: result 1 with 2 failed discs gives "Finished, 2 discs
    // failed" in queue mode but "Ready" without it. A refusal or a Stop takes the place of
    // "Finished" although the result is 1, and result 0 reads "Canceled".
    for (Case c :
         {Case{1, 1, 0, "Finished"}, Case{1, 1, 2, "Finished, 2 discs failed"}, Case{1, 0, 0, "Canceled"},
          Case{0, 1, 2, "Ready"},
          Case{1, 1, 1, "Stopped: Incorrect media type.  Expected CD-R/RW.",
               rondelinectrl::BurnerCode::ExpectedCd},
          Case{1, 1, 0,
               "Stopped: This user may not hold the printer (not an operator). Ask an administrator to "
               "add you to group lpadmin, then press GO again.",
               rondelinectrl::PrinterRefusal::NotOperator},
          Case{0, 1, 0, "Ready", rondelinectrl::PrinterRefusal::NotOperator, notOperator},
          Case{1, 1, 0, "Stopped: 1 of 11 made, 0 failed, 1 left unprinted (in the output basket)", 0,
               nullptr, 1, 1}}) {
        SCOPED_TRACE(c.status);
        ui.messages.clear();
        settings.WriteInt("Queue", c.queueSetting);
        FakeQueue rows;
        rows.Append(PrintJob(11));
        supervisor->SetQueue(0, &rows);
        ScriptDefaults();
        // Plays the part of the device's job: the record's address arrives as an integer in
        // argument 1, and the outcome is written straight into that record. The case is captured
        // by value, so the handler does not depend on the loop variable.
        fake->SetHandler("dllPrintOnly", [c](const fakedevicelib::FakeCall& call) {
            auto* job = reinterpret_cast<JobRecord*>(static_cast<std::uintptr_t>(IntArg(call, 1)));
            job->FailedDiscs = c.failed;
            job->RunRefusal = c.refusal;
            job->StoppedMade = c.made;
            job->StoppedUnmade = c.unmade;
            return c.result;
        });
        RunQueue();
        EXPECT_EQ(rows.At(0).cells[kColumnStatus], c.status);
        // Queue mode clears a row's box after its run, but for a run its printer was refused
        // to: that row stays enabled, so that GO again (as its advice says) runs it.
        const bool printerRefused = rondelinectrl::IsPrinterRefusal(c.refusal);
        // Two separate reasons keep the box ticked: the Queue setting at 0, or a refusal by the
        // printer. The burner's wrong-media refusal is not one of them, so that row loses its box.
        EXPECT_EQ(rows.At(0).checked, c.queueSetting == 0 || printerRefused);
        EXPECT_EQ(ui.messages, c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
        supervisor->SetQueue(0, &queue);
    }
}

// A data burn of a data project burns the project's file tree, also when the panel's commit
// at GO has written the data-burn position back into the row as JobMode 1.
TEST_F(RunScenario, DataProjectIsBurnedAsItsFileTree) {
    brisquel::test::TempRoot root;
    JobRecord data = PrintJob(2);
    data.JobMode = kJobDataBurn;
    data.BurnFile = (root / "Backup.VKD").string();
    data.LabelFile = (root / "label.prn").string();
    // Empty files are enough, since the test looks at the mode of the call and not at what would
    // be burned.
    std::ofstream(data.BurnFile) << "";
    std::ofstream(data.LabelFile) << "";
    JobRecord* row = queue.Append(data);
    // Runs at GO's commit and puts the plain data-burn mode back into the row, so a mode changed
    // before the commit would be lost.
    ui.onCommit = [row] { row->JobMode = kJobDataBurn; };
    RunQueue();
    const auto burns = fake->CallsOf("dllBurnAndPrint");
    ASSERT_EQ(burns.size(), 1u);
    // Argument 3 carries the job mode. It must be the project burn although the row itself says
    // data burn.
    EXPECT_EQ(IntArg(burns[0], 3), kJobDataProjectBurn);
}

TEST_F(RunScenario, StopDuringTheSecondOfThreeJobs) {
    for (int q : {11, 13, 17}) queue.Append(PrintJob(q));
    JobGate gate;
    // The gate holds the second call, so the first job finishes and Stop arrives while the second
    // one is in the device.
    gate.holdCall = 2;
    Hold("dllPrintOnly", gate);
    supervisor->OnOK();
    ASSERT_TRUE(sink.PumpUntil([&gate] { return gate.entered.load(); }));
    EXPECT_EQ(ui.buttonText, "Stop");
    EXPECT_EQ(ui.picture, GoPicture::kStop);
    EXPECT_EQ(supervisor->Flags().busy[0], 1);

    // Answering No to the question must leave the run as it was: same button text, same run state.
    ui.answerYes = false;
    supervisor->OnOK();
    EXPECT_EQ(ui.buttonText, "Stop");
    EXPECT_EQ(supervisor->Flags().runState[0], kRunGo);

    ui.answerYes = true;
    supervisor->OnOK();
    EXPECT_EQ(ui.questions.back(), "Are you sure you want to STOP the current job?");
    EXPECT_EQ(ui.buttonText, "Stopping");
    EXPECT_FALSE(ui.buttonEnabled);
    ASSERT_EQ(ui.stopPrompts.count(0), 1u);
    EXPECT_EQ(ui.stopPromptTexts.back(),
              "Job Stopping!\r\n\r\nFinishing discs already started.\r\nPress Cancel to killl active discs.");
    // The held job can now finish. Stop lets it complete and keeps the third job from starting.
    gate.released = true;
    ASSERT_TRUE(sink.PumpUntil([this] { return GoRunOver(); }));

    EXPECT_EQ(PrintedQuantities(), (std::vector<int>{11, 13}));
    // Each job that ran moved to the end: 11 13 17 becomes 13 17 11 after the first and 17 11 13
    // after the second. The job that did not run is now on top.
    EXPECT_EQ(queue.Quantities(), (std::vector<int>{17, 11, 13}));
    EXPECT_EQ(queue.GetRowData(0)->FailedDiscs, 0) << "the third job never ran";
    // The stopped run still stores the result of the job it let finish: 100 plus its Quantity of
    // 13.
    EXPECT_EQ(queue.GetRowData(2)->FailedDiscs, 113);
    EXPECT_TRUE(ui.stopPrompts.empty());
    EXPECT_TRUE(ui.buttonEnabled);
}

// Stop confirmed while GO's reset runs: no job is called, and the row that was to run first
// (below a row not ticked) ends as a row stopped before its first disc: "Stopped", nothing
// made of its copies, rotated to the end with its box cleared; the row after it is untouched.
TEST_F(RunScenario, StopDuringGosResetEndsTheFirstRowAsStopped) {
    settings.WriteInt("Queue", 1);
    FakeQueue rows;
    rows.Append(PrintJob(13), false);
    JobRecord* first = rows.Append(PrintJob(11));
    JobRecord* second = rows.Append(PrintJob(17));
    supervisor->SetQueue(0, &rows);
    ScriptDefaults();
    // Atomic because the reset handler runs on the worker's thread while the test reads and sets
    // them from its own.
    std::atomic<bool> entered{false}, released{false};
    fake->SetHandler("dllResetMachine", [&](const FakeCall&) {
        // Set before the wait begins, so the test knows that the reset is under way when it
        // presses Stop. The handler then stays in the reset until the test releases it.
        entered = true;
        while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return std::uint64_t{1};
    });
    supervisor->OnOK();
    ASSERT_TRUE(sink.PumpUntil([&] { return entered.load(); }));
    ui.answerYes = true;
    supervisor->OnOK();
    EXPECT_EQ(ui.buttonText, "Stopping");
    released = true;
    ASSERT_TRUE(sink.PumpUntil([this] { return GoRunOver(); }));

    EXPECT_TRUE(PrintedQuantities().empty());
    // The unticked row stays on top and the stopped row 11 goes behind 17.
    EXPECT_EQ(rows.Quantities(), (std::vector<int>{13, 17, 11}));
    EXPECT_EQ(rows.At(2).cells[kColumnStatus], "Stopped: 0 of 11 made, 0 failed, 0 left unprinted");
    EXPECT_FALSE(rows.GetCheck(2));
    // 0 says that the row was stopped with nothing made, while the -1 expected of the second row
    // says that no Stop ended it.
    EXPECT_EQ(first->StoppedMade, 0);
    EXPECT_TRUE(rows.GetCheck(1)) << "the next row did not run and keeps its box";
    EXPECT_EQ(second->StoppedMade, -1);
    supervisor->SetQueue(0, &queue);
}

TEST_F(RunScenario, StopPromptCancelSetsOnlyItsUnitsFlagAndTheJobIsCancelled) {
    queue.Append(PrintJob(11));
    queue.Append(PrintJob(13));
    JobGate gate;
    gate.holdCall = 1;
    // Lets the held job end once its unit's cancel flag is set, so this test needs no release.
    gate.cancelEnds = true;
    Hold("dllPrintOnly", gate);
    supervisor->OnOK();
    ASSERT_TRUE(sink.PumpUntil([&gate] { return gate.entered.load(); }));
    // The second press during a run is the Stop, which brings up the prompt.
    supervisor->OnOK();
    ASSERT_EQ(ui.stopPrompts.count(0), 1u);
    // Stop by itself cancels nothing. The flags are still clear while the prompt is open, so discs
    // already started could finish.
    for (int i = 0; i < kCancelSlots; ++i) EXPECT_EQ(supervisor->Flags().cancel[i], 0) << i;
    // Calls what the prompt's Cancel button would call. The flag of unit 0 must be the one that
    // changes, or a job on another unit would be cancelled too.
    ui.stopPrompts[0]();
    for (int i = 0; i < kCancelSlots; ++i) EXPECT_EQ(supervisor->Flags().cancel[i], i == 0 ? 1 : 0) << i;
    ASSERT_TRUE(sink.PumpUntil([this] { return GoRunOver(); }));

    EXPECT_TRUE(gate.cancelled);
    // The first reset belongs to GO and has flag 0. The second, with flag 1, clears the cancelled
    // job from the unit.
    EXPECT_EQ(ResetFlags(), (std::vector<std::int64_t>{0, 1}));
    // The cancelled job has moved to the end, behind the job that did not run, so it is found in
    // row 1.
    JobRecord* ran = queue.GetRowData(1);
    EXPECT_EQ(ran->Quantity, 11);
    // A count of -1 marks the record as cancelled, and the status text on the next line is made
    // from it.
    EXPECT_EQ(ran->FailedDiscs, -1);
    EXPECT_EQ(StatusText(*ran, false), "Canceled");
    EXPECT_EQ(PrintedQuantities(), std::vector<int>{11}) << "STOP ends the run after the job";
}

TEST_F(RunScenario, JobResultZeroResetsWithFlagOneAndGoesOn) {
    queue.Append(PrintJob(11));
    queue.Append(PrintJob(13));
    // Argument 2 is the Quantity, so the first job returns 0 and the second returns 1. Without a
    // Stop, a job that returns 0 is cleared from the unit and the run goes on with the next row.
    fake->SetHandler("dllPrintOnly", [](const FakeCall& call) { return IntArg(call, 2) == 11 ? 0u : 1u; });
    RunQueue();
    EXPECT_EQ(ResetFlags(), (std::vector<std::int64_t>{0, 1}));
    EXPECT_EQ(PrintedQuantities(), (std::vector<int>{11, 13}));
    // Both rows moved to the end in turn, which restores the order, so row 0 is again the job that
    // returned 0.
    EXPECT_EQ(queue.GetRowData(0)->FailedDiscs, -1);
    EXPECT_EQ(queue.GetRowData(1)->FailedDiscs, 0);
}

TEST_F(RunScenario, FailedClearOfACancelledJobEndsTheRunInPlace) {
    JobRecord first = PrintJob(11);
    // A value that no result of this run would give, so the check at the end shows that the record
    // was left alone.
    first.FailedDiscs = 5;
    queue.Append(first);
    queue.Append(PrintJob(13));
    fake->SetResult("dllPrintOnly", 0);
    // Each reset runs with the unit marked as resetting, so the callbacks let its waits end.
    std::vector<int> resettingDuring;
    fake->SetHandler("dllResetMachine", [&](const FakeCall& call) {
        resettingDuring.push_back(supervisor->Flags().resetting[0].load());
        // GO's own reset, with flag 0, succeeds. The reset that clears the cancelled job, with
        // flag 1, fails.
        return IntArg(call, 2) == 0 ? 1u : 0u;
    });
    RunQueue();
    // One entry for each of the two resets. The mark must be set during both and gone when the run
    // is over, also after a failed reset.
    EXPECT_EQ(resettingDuring, (std::vector<int>{1, 1}));
    EXPECT_EQ(supervisor->Flags().resetting[0].load(), 0);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Unable to clear canceled job!"});
    EXPECT_EQ(PrintedQuantities(), std::vector<int>{11});
    // The run ends before the row is moved or given a result, so the order and the old count of 5
    // both stay.
    EXPECT_EQ(queue.Quantities(), (std::vector<int>{11, 13}));
    EXPECT_EQ(queue.GetRowData(0)->FailedDiscs, 5);
    EXPECT_FALSE(queue.At(0).progress);
    EXPECT_EQ(queue.RunningRow(), -1);
}

TEST_F(RunScenario, UnknownJobModeRunsNothingAndReadsCancelled) {
    JobRecord odd = PrintJob(11);
    // No job function belongs to this mode. The row is marked cancelled without a device call, and
    // the run goes on to the next row.
    odd.JobMode = 12;
    queue.Append(odd);
    queue.Append(PrintJob(13));
    RunQueue();
    for (const char* name : kJobFunctions) {
        // These two are left out because the second row prints and GO resets the unit. They are
        // checked on their own below.
        if (std::string(name) != "dllPrintOnly" && std::string(name) != "dllResetMachine") {
            EXPECT_TRUE(fake->CallsOf(name).empty()) << name;
        }
    }
    EXPECT_EQ(PrintedQuantities(), std::vector<int>{13});
    // Just GO's reset: no device job was called for the odd row, so there is nothing to clear with
    // flag 1.
    EXPECT_EQ(ResetFlags(), std::vector<std::int64_t>{0});
    EXPECT_EQ(queue.Quantities(), (std::vector<int>{11, 13}));
    EXPECT_EQ(queue.GetRowData(0)->FailedDiscs, -1);
    EXPECT_EQ(StatusText(*queue.GetRowData(0), false), "Canceled");
}

TEST_F(RunScenario, LinkLostCancelsTheJobAndEndsTheRun) {
    queue.Append(PrintJob(11));
    queue.Append(PrintJob(13));
    JobGate gate;
    // The third argument is the result that the job call returns. This value means a lost link,
    // which ends the run, unlike a result of 0.
    Hold("dllPrintOnly", gate, 0x80000000u);
    RunQueue();
    EXPECT_EQ(PrintedQuantities(), std::vector<int>{11});
    EXPECT_EQ(ResetFlags(), std::vector<std::int64_t>{0}) << "a lost link is not a cancelled job to clear";
    // The row is not moved to the end and the second job is not started, yet the first record is
    // marked cancelled on the next line.
    EXPECT_EQ(queue.Quantities(), (std::vector<int>{11, 13}));
    EXPECT_EQ(queue.GetRowData(0)->FailedDiscs, -1);
    EXPECT_FALSE(queue.At(0).progress);
    EXPECT_EQ(queue.RunningRow(), -1);
}

TEST_F(RunScenario, ProjectThatDoesNotLoadEndsTheRun) {
    struct Case {
        std::int32_t mode;
        const char* message;
    };
    for (Case c : {Case{kJobAudioBurn, "Audio Project File is Invalid."},
                   Case{kJobMixedBurn, "Mixed Project File is Invalid."}}) {
        SCOPED_TRACE(c.mode);
        FakeQueue rows;
        JobRecord burn = PrintJob(11);
        burn.JobMode = c.mode;
        // GO lets an empty project path through; the go thread refuses it.
        burn.AudioProject.clear();
        burn.MixedProject.clear();
        rows.Append(burn);
        // A valid job below the broken one. It must not print, since a project that does not load
        // ends the whole run and not just its row.
        rows.Append(PrintJob(13));
        supervisor->SetQueue(0, &rows);
        ui.messages.clear();
        ui.buttonTexts.clear();
        ScriptDefaults();
        RunQueue();
        EXPECT_EQ(ui.messages, std::vector<std::string>{c.message});
        EXPECT_TRUE(fake->CallsOf("dllBurnOnly").empty());
        EXPECT_TRUE(PrintedQuantities().empty());
        EXPECT_EQ(rows.Quantities(), (std::vector<int>{11, 13}));
        EXPECT_FALSE(rows.At(0).progress);
        EXPECT_EQ(rows.RunningRow(), -1);
        supervisor->SetQueue(0, &queue);
    }
}

TEST_F(RunScenario, AudioJobRunsWithItsLoadedProjectAndTheBufferSize) {
    brisquel::test::TempRoot root;
    const std::string project = (root / "Album.VKA").string();
    // An empty album is enough: the project has to load, not to hold tracks.
    ASSERT_TRUE(CAudioProjectFile().SaveFile(project));
    JobRecord audio = PrintJob(11);
    audio.JobMode = kJobAudioBurn;
    audio.AudioProject = project;
    // Without a label there is nothing to print, so the job goes to dllBurnOnly and not to
    // dllBurnAndPrint.
    audio.LabelFile.clear();
    JobRecord* row = queue.Append(audio);
    std::atomic<bool> projectLoaded{false};
    std::string pathSeen;
    fake->SetHandler("dllBurnOnly", [&](const FakeCall& call) {
        auto* job = reinterpret_cast<const JobRecord*>(static_cast<std::uintptr_t>(IntArg(call, 1)));
        // The loaded project has to be looked at during the call, because the row's pointer is
        // null again after the run.
        projectLoaded = job->Project != nullptr;
        pathSeen = job->AudioProject;
        return std::uint64_t{1};
    });
    for (std::int32_t buffer : {160, 320}) {
        SCOPED_TRACE(buffer);
        // The first pass writes no setting, so 160 has to come from the default. The second pass
        // shows that a stored value replaces it.
        if (buffer != 160) settings.WriteInt("BufferSize", buffer);
        ui.buttonTexts.clear();
        RunQueue();
        auto burns = fake->CallsOf("dllBurnOnly");
        ASSERT_FALSE(burns.empty());
        // The last call is the one of this pass, as the fake may still hold the call of the pass
        // before.
        EXPECT_EQ(IntArg(burns.back(), 2), buffer);
        EXPECT_EQ(IntArg(burns.back(), 3), kJobAudioBurn);
        EXPECT_TRUE(projectLoaded);
        EXPECT_EQ(pathSeen, project) << "paths keep their case";
        EXPECT_EQ(row->Project, nullptr);
        EXPECT_EQ(row->AudioProject, project);
    }
}

TEST_F(RunScenario, StopHandOverContinuesInTheEndedEvent) {
    bool idleUnitStopped = false;
    // This unit has no worker to wait for, so the callback runs before StopWorker returns.
    supervisor->StopWorker(3, [&] { idleUnitStopped = true; });
    EXPECT_TRUE(idleUnitStopped) << "a unit without a worker is stopped at once";

    bool stopped = false;
    // The watch thread still holds this unit. StopWorker just asks it to end, and the callback
    // comes later, while the sink is pumped.
    supervisor->StopWorker(0, [&] { stopped = true; });
    EXPECT_FALSE(stopped);
    EXPECT_EQ(supervisor->Flags().runState[0], kRunIdle);
    EXPECT_EQ(supervisor->Flags().cancel[0], 1);
    ASSERT_TRUE(sink.PumpUntil([&] { return stopped; }));
    EXPECT_FALSE(supervisor->HasWorker(0));
    // The slot is free once the callback has run, so a new worker may start. Started earlier, it
    // would be refused.
    EXPECT_TRUE(supervisor->StartWatchThread(0));
    ASSERT_TRUE(sink.PumpUntil([this] { return supervisor->Flags().cancel[0] == 0; }))
        << "the new watch thread clears the cancel flag";
}

TEST_F(RunScenario, UntilEmptyJobShowsNoProgress) {
    JobRecord job = PrintJob(11);
    // The job still gets its Quantity of 11 in the device call, but the row shows no progress.
    job.UntilEmpty = 1;
    queue.Append(job);
    RunQueue();
    EXPECT_EQ(PrintedQuantities(), std::vector<int>{11});
    EXPECT_EQ(queue.At(0).progressShown, 0);
}

TEST_F(RunScenario, RowWithoutRecordEndsTheRunWithoutAJobCall) {
    queue.Append(PrintJob(11));
    queue.AppendWithoutRecord();
    queue.Append(PrintJob(13));
    RunQueue();
    EXPECT_EQ(PrintedQuantities(), std::vector<int>{11});
    // The first job ran and moved to the end. The row without a record, shown as -1, is now on top
    // and ended the run there, so 13 was not reached.
    EXPECT_EQ(queue.Quantities(), (std::vector<int>{-1, 13, 11}));
}

TEST_F(RunScenario, CloseDuringAJobLeavesNoWorkerAndNoLaterCall) {
    queue.Append(PrintJob(11));
    queue.Append(PrintJob(13));
    JobGate gate;
    gate.holdCall = 1;
    gate.cancelEnds = true;
    Hold("dllPrintOnly", gate);
    supervisor->OnOK();
    ASSERT_TRUE(sink.PumpUntil([&gate] { return gate.entered.load(); }));

    bool closed = false;
    // Close cancels the held job and reports through the callback when the workers have ended, so
    // the window has to stay alive until then.
    supervisor->Close([&closed] { closed = true; });
    EXPECT_FALSE(closed) << "the GUI thread does not wait for the worker";
    ASSERT_TRUE(sink.PumpUntil([&closed] { return closed; }));
    for (int unit = 0; unit < kMaxUnits; ++unit) EXPECT_FALSE(supervisor->HasWorker(unit));
    // After Close no new worker may start, even though the slot is free.
    EXPECT_FALSE(supervisor->StartWatchThread(0));
    EXPECT_TRUE(gate.cancelled);
    EXPECT_EQ(PrintedQuantities(), std::vector<int>{11});

    supervisor.reset();
    dll.reset();
    // Counted after both objects are gone. The short sleep and the last pump give a leftover
    // thread or event its chance to call the library, and the count must not grow.
    const std::size_t calls = fake->Calls().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    sink.PumpUntil([] { return true; });
    EXPECT_EQ(fake->Calls().size(), calls);
}

TEST_F(RunScenario, GoPressedDuringTheHandOverStartsOneWorker) {
    queue.Append(PrintJob(11));
    supervisor->OnOK();
    // The first press has asked the watch thread to end, but the go thread has not started yet.
    // The second press must neither start another run nor act as a Stop.
    supervisor->OnOK();
    EXPECT_FALSE(supervisor->StartWatchThread(0)) << "the watch thread still holds the slot";
    ASSERT_TRUE(sink.PumpUntil([this] { return GoRunOver(); }));
    EXPECT_EQ(ResetFlags(), std::vector<std::int64_t>{0});
    EXPECT_EQ(PrintedQuantities(), std::vector<int>{11});
    EXPECT_EQ(ui.commits, 1);
}

TEST_F(RunScenario, ARowAddedBelowTheRunningRowLeavesTheResultWithTheRunningJob) {
    queue.Append(PrintJob(11));
    JobGate gate;
    gate.holdCall = 1;
    Hold("dllPrintOnly", gate);
    supervisor->OnOK();
    ASSERT_TRUE(sink.PumpUntil([&gate] { return gate.entered.load(); }));
    // Entering the job is seen on the worker's thread, while the row is marked as running through
    // the sink. The test has to wait for both before it changes the queue.
    ASSERT_TRUE(sink.PumpUntil([this] { return queue.RunningRow() == 0; }));
    queue.Insert(1);
    // Neither the running row nor a row next to it may be moved across the other while the job
    // runs.
    EXPECT_FALSE(queue.MoveRow(1, 0));
    EXPECT_FALSE(queue.MoveRow(0, 1));
    gate.released = true;
    ASSERT_TRUE(sink.PumpUntil([this] { return GoRunOver(); }));

    EXPECT_EQ(PrintedQuantities(), std::vector<int>{11});
    // The running job moved to the end below the added row of Quantity 1. Its result of 111 has to
    // follow the record and not the row number at which the job started.
    ASSERT_EQ(queue.Quantities(), (std::vector<int>{1, 11}));
    EXPECT_EQ(queue.GetRowData(1)->FailedDiscs, 111);
    EXPECT_EQ(queue.GetRowData(0)->FailedDiscs, 0);
}

TEST_F(RunScenario, RunEndingWhileAnotherUnitIsShownLeavesItsButtonAlone) {
    queue.Append(PrintJob(11));
    JobGate gate;
    gate.holdCall = 1;
    Hold("dllPrintOnly", gate);
    supervisor->OnOK();
    ASSERT_TRUE(sink.PumpUntil([&gate] { return gate.entered.load(); }));
    ui.activeUnit = 1;
    // Forgets the texts set so far, so that any text recorded from here on comes from the end of
    // the run.
    ui.buttonTexts.clear();
    gate.released = true;
    // Unit 0 is watched again, so its run is over, while the window still shows unit 1.
    ASSERT_TRUE(sink.PumpUntil([this] { return Watched(0); }));
    EXPECT_TRUE(ui.buttonTexts.empty());
}

TEST_F(RunScenario, OfflineUnitNeverStartsOrIdles) {
    supervisor->SetUnitType(2, kOfflineUnit);
    EXPECT_FALSE(supervisor->StartWatchThread(2));
    ui.activeUnit = 2;
    supervisor->OnOK();
    EXPECT_EQ(ui.messages,
              std::vector<std::string>{
                  "Trundlebay is running in OFFLINE mode.\r\nRestart Trundlebay to change mode."});
    EXPECT_FALSE(supervisor->HasWorker(2));
    // Unit 0 may go on idling in the meantime, so the calls are checked by their unit in argument
    // 0 and not by their number.
    for (const auto& call : fake->CallsOf("dllIdle")) EXPECT_NE(IntArg(call, 0), 2);
}

TEST_F(RunScenario, RefusedGoLeavesTheUnitWatched) {
    JobRecord image = PrintJob(11);
    // The record is otherwise made for a print job, so it does not pass the checks for this mode.
    image.JobMode = kJobDiscToImage;
    queue.Append(image);
    supervisor->OnOK();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"One of the selected Disc to Image jobs is invalid."});
    // Checked without pumping: this refusal comes while the watch thread still holds the unit, so
    // there is no worker to start again.
    EXPECT_TRUE(Watched());

    queue.SetCheck(0, false);
    ui.messages.clear();
    supervisor->OnOK();
    // This refusal comes later than the one above, so the test pumps until the message is there
    // and the unit is watched again.
    ASSERT_TRUE(sink.PumpUntil([this] { return !ui.messages.empty() && Watched(); }));
    EXPECT_EQ(ui.messages, std::vector<std::string>{"No jobs enabled"});
    EXPECT_TRUE(fake->CallsOf("dllResetMachine").empty());
}

}  // namespace
}  // namespace brisquel::jobmanager::test
