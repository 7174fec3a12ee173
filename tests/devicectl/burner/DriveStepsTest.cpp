/*
 * Runs the burner's tray, load, eject and unit-ready steps against a scripted drive and checks
 * their results, log lines and events. SetUp creates the handle; a test then scripts how the drive
 * behaves and, where needed, sets recorder.answer, through which the caller's replies reach the
 * running step. A reply of 0 to the start of a step or to a tick of its wait cancels it with
 * 0x40000000. Steps are called directly or through RunWorker, and time limits are measured on the
 * fixture's clock.
 */
#include "BurnerFixture.h"

namespace rondelinectrl::test {
namespace {

namespace kit = brisquel::burnkit;

class DriveStepsTest : public BurnerFixture {
protected:
    void SetUp() override { ASSERT_TRUE(burner->Create(4, 0)); }

    // These events have kind 28. Their code tells the stage: 1 for the start, 2 for the reason of
    // the wait, 3 for a tick with the milliseconds so far, 4 for the end.
    std::vector<Event> SlowSteps() const { return recorder.OfKind(DiscEventKind::SlowStep); }

    // Runs one operation on the worker thread and gives back its result. The wait must come before
    // GetLastRetVal, since the result is not settled until the worker has ended.
    std::uint32_t RunWorker(std::uint32_t (CDVDBurnerGrabber::*operation)()) {
        EXPECT_EQ(burner->StartWorker(Record(), 7, operation), WorkerStart::Started);
        frame.WaitForWorker();
        return burner->GetLastRetVal();
    }
};

TEST_F(DriveStepsTest, CreateDropsTheLongPathPrefix) {
    EXPECT_EQ(kit.LastDeviceName(), "stdio:/virtual");
    EXPECT_TRUE(burner->IsCreated());
}

TEST_F(DriveStepsTest, DriveWithoutATrayEjectsAtOnce) {
    // An eject the drive does not support counts as done, with result 0, though the refusal is
    // still logged. The same fault as kExceptionFailed gives 0x60000 in a later test.
    kit.Script().faults["Eject"] = kit::kExceptionNotSupported;
    const std::uint64_t start = clock.NowMs();
    EXPECT_EQ(RunWorker(&CDVDBurnerGrabber::RunEjectThread), 0u);
    EXPECT_LT(clock.NowMs() - start, 1000u);
    EXPECT_TRUE(Logged("Eject failed (injected)"));
}

TEST_F(DriveStepsTest, TrayThatNeverOpensIsLoggedWhileWaitedForAndAtItsEnd) {
    kit.Script().trayNeverOpens = true;
    EXPECT_EQ(RunWorker(&CDVDBurnerGrabber::RunEjectThread), 0x60000u);
    const auto log = Log();
    const auto waiting =
        std::find(log.begin(), log.end(), "Waiting for the tray to open: it has not opened in 10 seconds");
    const auto end = std::find(log.begin(), log.end(), "The tray did not open in 300 seconds");
    EXPECT_NE(waiting, log.end());
    EXPECT_NE(end, log.end());
    // Both positions come from one copy of the log, so comparing them shows that the waiting line
    // was written before the final one.
    EXPECT_LT(waiting, end);
    // The wait goes on for 300 seconds, but its notice is written once and not repeated at the
    // ticks.
    EXPECT_EQ(std::count(log.begin(), log.end(), *waiting), 1);
}

// Quitting while a tray is awaited: the caller answers 0 to a tick of the wait (as the job
// manager does once it is closing) and the eject ends there, cancelled, not after its limit.
TEST_F(DriveStepsTest, CallerEndsALongEjectAtATick) {
    kit.Script().trayNeverOpens = true;
    const std::uint64_t start = clock.NowMs();
    recorder.answer = [&](const Event& e) {
        // Ticks are answered with 1 until 20 seconds have passed, then with 0. The limit of 21000
        // below leaves the step one second to reach that tick and stop.
        return e.kind == 28 && e.code == 3 && clock.NowMs() - start > 20000 ? 0u : 1u;
    };
    EXPECT_EQ(RunWorker(&CDVDBurnerGrabber::RunEjectThread), 0x40000000u);
    EXPECT_LT(clock.NowMs() - start, 21000u);
    EXPECT_TRUE(Logged("Waiting for the tray to open: it has not opened in 10 seconds"));
    EXPECT_FALSE(Logged("The tray did not open in 300 seconds"));
    const auto slow = SlowSteps();
    ASSERT_FALSE(slow.empty());
    // A cancelled wait still reports its end, so the caller can close whatever it opened at the
    // start.
    EXPECT_EQ(slow.back(), (Event{0, 28, 4, 0}));
}

TEST_F(DriveStepsTest, TrayThatNeverClosesEndsAfterFiveMinutesWithTicks) {
    kit.Script().trayOpen = true;
    kit.Script().trayNeverCloses = true;
    const std::uint64_t start = clock.NowMs();
    EXPECT_EQ(RunWorker(&CDVDBurnerGrabber::RunLoadThread), 0x50000u);
    EXPECT_GE(clock.NowMs() - start, 300000u);

    const auto slow = SlowSteps();
    // Four is the least this wait can give: start, reason, one tick and end.
    ASSERT_GE(slow.size(), 4u);
    EXPECT_EQ(slow[0], (Event{0, 28, 1, 0}));
    EXPECT_EQ(slow[1], (Event{0, 28, 2, 2}));
    EXPECT_EQ(slow.back(), (Event{0, 28, 4, 0}));
    std::uint32_t lastMs = 0;
    // Starts after the start and reason events and stops short of the end event, so only ticks are
    // checked. Their times must strictly grow.
    for (std::size_t i = 2; i + 1 < slow.size(); ++i) {
        EXPECT_EQ(slow[i].code, 3u);
        EXPECT_GT(slow[i].value, lastMs);
        lastMs = slow[i].value;
    }
    EXPECT_TRUE(Logged("Drive failed to load tray."));
    const auto events = recorder.Events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0].kind, DiscEventKind::WorkerStarting);
    EXPECT_EQ(events[1].kind, DiscEventKind::WorkerBegins);
    // The last event carries the worker's result as its code.
    EXPECT_EQ(events.back(), (Event{1, DiscEventKind::WorkerFinished, 0x50000, 0}));
}

TEST_F(DriveStepsTest, ClosedTrayWithoutDiscGivesNoDiscAfterAMinute) {
    kit.Script().trayOpen = true;
    kit.Script().discAfterLoad = false;
    const std::uint64_t start = clock.NowMs();
    EXPECT_EQ(burner->Load(1), 0x30000u);
    EXPECT_GE(clock.NowMs() - start, 60000u);
    // The tray did close, so the one-minute limit for a disc applies and not the five minutes
    // allowed for the tray.
    EXPECT_LT(clock.NowMs() - start, 300000u);
    const auto slow = SlowSteps();
    // The wait for a disc is reported as reason 5; an open tray is reason 2.
    EXPECT_NE(std::find(slow.begin(), slow.end(), Event{0, 28, 2, 5}), slow.end());
}

TEST_F(DriveStepsTest, QuickStepStillReportsStartReasonAndEnd) {
    kit.Script().trayOpen = true;
    EXPECT_EQ(burner->Load(-1), 0u);
    const auto slow = SlowSteps();
    ASSERT_GE(slow.size(), 3u);
    EXPECT_EQ(slow[0], (Event{0, 28, 1, 0}));
    EXPECT_EQ(slow[1], (Event{0, 28, 2, 2}));
    EXPECT_EQ(slow.back(), (Event{0, 28, 4, 0}));
}

TEST_F(DriveStepsTest, AnswerZeroToStepStartCancelsWithoutKitCall) {
    // Pairs the event that announces a step with the kit call that must not follow when that event
    // is answered with 0.
    struct Case {
        std::uint32_t kind;
        std::function<std::uint32_t(CDVDBurnerGrabber&)> step;
        const char* kitCall;
    };
    const std::vector<Case> cases{
        {DiscEventKind::LoadingTray, [](CDVDBurnerGrabber& b) { return b.Load(-1); }, "Load"},
        {DiscEventKind::EjectingTray, [](CDVDBurnerGrabber& b) { return b.Eject(); }, "Eject"},
        {DiscEventKind::MountingDisc, [](CDVDBurnerGrabber& b) { return b.TestUnitReady(); },
         "TestUnitReady"},
    };
    kit.Script().trayOpen = true;
    for (const auto& c : cases) {
        recorder.answer = [&](const Event& e) { return e.kind == c.kind ? 0u : 1u; };
        // Forgets the calls of earlier cases and of SetUp, so the check below sees this step
        // alone.
        kit.ClearCalls();
        EXPECT_EQ(c.step(*burner), 0x40000000u) << c.kitCall;
        EXPECT_FALSE(kit.Called(c.kitCall)) << c.kitCall;
    }
}

TEST_F(DriveStepsTest, CallerEndsUnitReadyWaitAtATick) {
    // Far more failures than the wait will reach, so the drive does not become ready before the
    // tick is answered.
    kit.Script().unitReadyFailures = 1000000;
    recorder.answer = [](const Event& e) { return e.kind == 28 && e.code == 3 ? 0u : 1u; };
    EXPECT_EQ(burner->TestUnitReady(), 0x40000000u);
    const auto slow = SlowSteps();
    ASSERT_GE(slow.size(), 4u);
    EXPECT_EQ(slow[slow.size() - 2].code, 3u);
    EXPECT_EQ(slow.back(), (Event{0, 28, 4, 0}));
}

TEST_F(DriveStepsTest, UnitReadyPausesBetweenAttemptsAndLogsFirstFailureAndOutcome) {
    kit.Script().unitReadyFailures = 3;
    const std::uint64_t start = clock.NowMs();
    EXPECT_EQ(burner->TestUnitReady(), 0u);
    // Three failures mean three pauses before the fourth attempt succeeds, so 300 ms stands for at
    // least 100 ms per pause on average.
    EXPECT_GE(clock.NowMs() - start, 300u);
    const auto lines = Log();
    // Three attempts fail, but only the first is logged; the number of attempts appears in the
    // closing line.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Unit not ready"), 1);
    EXPECT_TRUE(Logged("Drive ready after 4 attempts."));
}

TEST_F(DriveStepsTest, EmptyRecordRunsWithoutEventsAndKeepsTheResult) {
    kit.Script().trayOpen = false;
    kit.Script().faults["Eject"] = kit::kExceptionFailed;
    // Drops events from before the run, so the empty list checked below speaks for this worker
    // alone.
    recorder.Clear();
    EXPECT_EQ(burner->StartWorker(DiscCallbackRecord{}, 0, &CDVDBurnerGrabber::RunEjectThread),
              WorkerStart::Started);
    frame.WaitForWorker();
    EXPECT_EQ(burner->GetLastRetVal(), 0x60000u);
    EXPECT_TRUE(recorder.Events().empty());
    EXPECT_TRUE(Logged("Drive failed to eject tray."));
    EXPECT_TRUE(Logged("Eject failed (injected)"));
}

TEST_F(DriveStepsTest, AutoInsertAnswerBecomesTheResult) {
    kit.Script().trayOpen = true;
    recorder.answer = [](const Event& e) {
        // The reply is taken over as the worker's result, not just tested for zero. Other events
        // get 1, so the run carries on.
        return e.kind == DiscEventKind::AutoInsertTrayClosed ? 0x1234u : 1u;
    };
    EXPECT_EQ(RunWorker(&CDVDBurnerGrabber::RunAutoInsertThread), 0x1234u);
    EXPECT_TRUE(kit.Script().trayOpen);
}

TEST_F(DriveStepsTest, InsertedDiscTypeMapping) {
    // The kit's code is not passed straight through: 1 and 13 stay as they are, 0 becomes -1, 15
    // becomes 14, and 14 and 16 give 0.
    const std::vector<std::pair<std::int32_t, std::int32_t>> cases{{0, -1}, {1, 1},   {13, 13},
                                                                   {14, 0}, {15, 14}, {16, 0}};
    for (const auto& [code, expected] : cases) {
        kit.Script().discType = code;
        EXPECT_EQ(burner->GetInsertedDiscType(), expected) << code;
    }
    kit.SetStarted(false);
    EXPECT_EQ(burner->GetInsertedDiscType(), 0);
}

TEST_F(DriveStepsTest, ExceptionLogShowsSystemErrorAndCommandFailure) {
    kit.Script().faults["GetMediaTrayStatus"] = kit::kExceptionSystem;
    bool open, present;
    EXPECT_FALSE(burner->GetMediaTrayStatus(open, present));
    // The error number is logged in hexadecimal: 1c is 28, which is ENOSPC on Linux.
    EXPECT_TRUE(Logged("System Error(1c), No space left on device"));

    // The fault has to go first, or the tray status would fail again.
    kit.Script().faults.clear();
    kit.Script().discPresent = false;
    EXPECT_EQ(burner->GetMediaTrayStatus(open, present), true);
    kit.Script().unitReadyFailures = 0;
    recorder.answer = [](const Event& e) { return e.kind == 28 && e.code == 3 ? 0u : 1u; };
    burner->TestUnitReady();
    // The six zero bytes are the TEST UNIT READY command. In the sense data, key 02 means not
    // ready and 3A means no medium present.
    EXPECT_TRUE(
        Logged("CDB:00 00 00 00 00 00 Sense:70 00 02 00 00 00 00 0A 00 00 00 00 3A 00 00 00 00 00 "
               "Transport:00,Target:00,HostAdapter:00"));
}

}  // namespace
}  // namespace rondelinectrl::test
