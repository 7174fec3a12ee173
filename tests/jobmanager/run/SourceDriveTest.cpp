#include <gtest/gtest.h>

#include <array>
#include <mutex>

#include "jobmanager/run/QueueRefresh.h"
#include "tests/jobmanager/run/RunScenario.h"

namespace brisquel::jobmanager::test {
namespace {

using fakedevicelib::FakeCall;

// Units 0 and 1, each with a queue. Every disc-to-disc and print-only call waits until the test
// releases that unit's job of that kind; the most disc-to-disc calls in at once are counted.
class SourceDriveRun : public RunScenario {
protected:
    struct Gate {
        std::atomic<bool> entered{false};
        std::atomic<bool> released{false};
    };

    void SetUp() override {
        callbacks.logEvent = [this](int device, std::string_view text) {
            std::lock_guard lock(logMutex);
            log.push_back(std::to_string(device) + ": " + std::string(text));
        };
        RunScenario::SetUp();
        supervisor->SetQueue(1, &other);
        supervisor->SetUnitType(1, 1);
        ASSERT_TRUE(supervisor->StartWatchThread(1));
        ui.unitNames = {{0, "Corbel A"}, {1, "Corbel B"}};
        ui.driveNames = {{1, "sr1"}};
        fake->SetHandler("dllTwinplate", [this](const FakeCall& call) {
            const int now = ++copying;
            for (int most = mostCopying; now > most && !mostCopying.compare_exchange_weak(most, now);) {
            }
            Pass(copy[static_cast<std::size_t>(IntArg(call, 0))]);
            --copying;
            return std::uint64_t{1};
        });
        fake->SetHandler("dllPrintOnly", [this](const FakeCall& call) {
            Pass(print[static_cast<std::size_t>(IntArg(call, 0))]);
            return std::uint64_t{1};
        });
    }
    void TearDown() override {
        for (auto* gates : {&copy, &print})
            for (Gate& gate : *gates) gate.released = true;
        RunScenario::TearDown();
    }

    static void Pass(Gate& gate) {
        gate.entered = true;
        while (!gate.released) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    static JobRecord CopyJob(std::int32_t drive) {
        JobRecord job = NewJobRecord();
        job.JobMode = kJobDiscToDisc;
        job.SourceDrive = drive;
        return job;
    }
    // The GO button of `unit`: GO while it is idle, STOP (answered yes) while it runs.
    void Go(int unit) {
        ui.activeUnit = unit;
        ui.buttonText = supervisor->Flags().busy[unit] != 0 ? "Stop" : "GO";
        supervisor->OnOK();
    }
    // The unit's run is over and it is watched again.
    bool Idle(int unit) { return supervisor->Flags().busy[unit] == 0 && Watched(unit); }
    std::vector<std::int64_t> CopyingUnits() {
        std::vector<std::int64_t> units;
        for (const auto& call : fake->CallsOf("dllTwinplate")) units.push_back(IntArg(call, 0));
        return units;
    }

    FakeQueue other;  // unit 1's
    std::array<Gate, 2> copy;
    std::array<Gate, 2> print;
    std::atomic<int> copying{0};
    std::atomic<int> mostCopying{0};
    std::mutex logMutex;
    std::vector<std::string> log;
};

TEST_F(SourceDriveRun, GoIsRefusedWhileAnotherUnitsJobReadsTheSourceDriveNamingBoth) {
    queue.Append(CopyJob(1));
    JobRecord* otherCopy = other.Append(CopyJob(1));
    Go(0);
    ASSERT_TRUE(sink.PumpUntil([this] { return copy[0].entered.load(); }));

    Go(1);
    EXPECT_EQ(ui.messages, std::vector<std::string>{
                               "The source drive sr1 is in use by the unit Corbel A's disc-to-disc job.\r\n"
                               "One disc-to-disc job at a time reads a source disc: press GO again when "
                               "that job has ended."});
    EXPECT_TRUE(Idle(1));
    for (const auto& call : fake->CallsOf("dllResetMachine")) EXPECT_EQ(IntArg(call, 0), 0);

    // Without a name the drive and the unit are given by number; a queue without an enabled
    // disc-to-disc row is not held back by the drive.
    ui.unitNames.clear();
    ui.driveNames.clear();
    ui.messages.clear();
    Go(1);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(
        ui.messages[0].starts_with("The source drive number 2 is in use by unit 0's disc-to-disc job."));
    other.SetCheck(0, false);
    other.Append(PrintJob(7));
    ui.messages.clear();
    Go(1);
    ASSERT_TRUE(sink.PumpUntil([this] { return print[1].entered.load(); }));
    EXPECT_TRUE(ui.messages.empty());
    print[1].released = true;
    ASSERT_TRUE(sink.PumpUntil([this] { return Idle(1); }));

    // Once the job that held it has ended, the other unit's disc-to-disc job runs.
    copy[0].released = true;
    ASSERT_TRUE(sink.PumpUntil([this] { return Idle(0); }));
    other.SetCheck(FindRowOf(other, otherCopy), true);
    ui.messages.clear();
    Go(1);
    ASSERT_TRUE(sink.PumpUntil([this] { return copy[1].entered.load(); }));
    copy[1].released = true;
    ASSERT_TRUE(sink.PumpUntil([this] { return Idle(1); }));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(CopyingUnits(), (std::vector<std::int64_t>{0, 1}));
    EXPECT_EQ(mostCopying, 1);
}

// Both units pass GO before either job reads the drive (unit 1 prints first): unit 1's
// disc-to-disc job, finding unit 0's on the drive, waits with the reason in its row and the
// event log. It runs once the drive is free, or, stopped meanwhile, never.
class SourceDriveWait : public SourceDriveRun, public ::testing::WithParamInterface<bool> {};

TEST_P(SourceDriveWait, AJobThatFindsTheDriveHeldWaitsWithTheReasonShown) {
    const bool stopped = GetParam();
    other.Append(PrintJob(5));
    JobRecord* waiting = other.Append(CopyJob(1));
    queue.Append(CopyJob(1));
    Go(1);
    ASSERT_TRUE(sink.PumpUntil([this] { return print[1].entered.load(); }));
    Go(0);
    ASSERT_TRUE(sink.PumpUntil([this] { return copy[0].entered.load(); }));
    EXPECT_TRUE(ui.messages.empty());
    print[1].released = true;

    const std::string reason = "the source drive sr1 is in use by the unit Corbel A's disc-to-disc job";
    auto status = [this, waiting] {
        const int row = FindRowOf(other, waiting);
        return row < 0 ? std::string() : other.At(row).cells[kColumnStatus];
    };
    ASSERT_TRUE(sink.PumpUntil([&] { return status() == "Waiting: " + reason; }));
    EXPECT_FALSE(other.At(FindRowOf(other, waiting)).progress);
    {
        std::lock_guard lock(logMutex);
        EXPECT_EQ(log, std::vector<std::string>{"1: The disc-to-disc job waits: " + reason + "."});
    }
    EXPECT_EQ(CopyingUnits(), std::vector<std::int64_t>{0});

    if (stopped) {
        Go(1);  // STOP, answered yes
        ASSERT_TRUE(sink.PumpUntil([this] { return Idle(1); }));
        EXPECT_EQ(status(), "Ready");
        copy[0].released = true;
        ASSERT_TRUE(sink.PumpUntil([this] { return Idle(0); }));
        EXPECT_EQ(CopyingUnits(), std::vector<std::int64_t>{0});
        return;
    }
    copy[0].released = true;
    ASSERT_TRUE(sink.PumpUntil([this] { return copy[1].entered.load(); }));
    EXPECT_TRUE(other.At(FindRowOf(other, waiting)).progress);
    copy[1].released = true;
    ASSERT_TRUE(sink.PumpUntil([this] { return Idle(0) && Idle(1); }));
    EXPECT_EQ(CopyingUnits(), (std::vector<std::int64_t>{0, 1}));
    EXPECT_EQ(mostCopying, 1);
}

INSTANTIATE_TEST_SUITE_P(RunsOrStopped, SourceDriveWait, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "stopped" : "runs_when_free"; });

}  // namespace
}  // namespace brisquel::jobmanager::test
