#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/ManualClock.h"
#include "common/TraceWriter.h"
#include "jobmanager/binding/CRondelineDLL.h"
#include "jobmanager/run/UnitSupervisor.h"
#include "tests/jobmanager/run/RunFakes.h"
#include "tests/support/TempRoot.h"

namespace brisquel::jobmanager::test {

// A job function's call that a test holds open: the nth call of the export waits until the
// test releases it, or until the unit's cancel flag is set when cancelEnds is true.
struct JobGate {
    int holdCall = 0;  // 1-based; 0 holds none
    bool cancelEnds = false;
    std::atomic<bool> released{false};
    std::atomic<bool> entered{false};
    std::atomic<bool> cancelled{false};
    std::atomic<int> calls{0};
};

// A unit 0 with the fake library bound, a manual clock, a pumped event sink and fakes of
// the dialog, watched (watch thread running) from the start.
class RunScenario : public ::testing::Test {
protected:
    static constexpr std::array<const char*, 10> kJobFunctions = {
        "dllPrintOnly", "dllBurnOnly",  "dllBurnAndPrint", "dllDVDVideoBurnOnly", "dllDVDVideoBurnAndPrint",
        "dllRipDisc",   "dllTwinplate", "dllStreamDisc",   "dllAutoInsert",       "dllResetMachine"};

    void SetUp() override {
        ASSERT_TRUE(fake);
        ASSERT_TRUE(dll->IsLoaded()) << dll->LoadError();
        ScriptDefaults();
        std::ofstream(traceRoot / "guidebug.txt").close();
        ASSERT_TRUE(trace.Open(traceRoot.path(), "guidebug.txt"));
        supervisor = std::make_unique<UnitSupervisor>(*dll, clock, sink, settings, ui, &trace);
        supervisor->SetCallbacks(callbacks);
        supervisor->SetOptions(RunOptions{1, 1, 0});
        supervisor->SetQueue(0, &queue);
        supervisor->SetUnitType(0, 1);
        ASSERT_TRUE(supervisor->StartWatchThread(0));
    }

    void TearDown() override { CloseAll(); }

    // Forgets the log; every job function and the reset succeed.
    void ScriptDefaults() {
        fake->Reset();
        for (const char* name : kJobFunctions) fake->SetResult(name, 1);
        // The watch loop sleeps on the manual clock, which returns at once; a real pause
        // here keeps it from flooding the log.
        fake->SetHandler("dllIdle", [](const fakedevicelib::FakeCall&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return std::uint64_t{0};
        });
    }

    void CloseAll() {
        if (!supervisor) return;
        bool closed = false;
        supervisor->Close([&closed] { closed = true; });
        ASSERT_TRUE(sink.PumpUntil([&closed] { return closed; }));
        supervisor.reset();
    }

    // The unit's go thread has handed the button back and its watch thread runs again.
    bool GoRunOver(int unit = 0) {
        const auto& texts = ui.buttonTexts;
        bool stopped = std::find(texts.begin(), texts.end(), "Stop") != texts.end() && texts.back() == "GO";
        return stopped && Watched(unit);
    }
    bool Watched(int unit = 0) {
        return supervisor->Flags().busy[unit] == 0 && supervisor->HasWorker(unit) &&
               supervisor->Flags().runState[unit] == kRunWatch;
    }

    // GO, then pumps until the run is over.
    void RunQueue() {
        supervisor->OnOK();
        ASSERT_TRUE(sink.PumpUntil([this] { return GoRunOver(); }));
    }

    // Makes the export's calls go through gate (answering result).
    void Hold(const char* name, JobGate& gate, std::uint64_t result = 1, std::uint64_t cancelledResult = 0) {
        RunFlags* flags = &supervisor->Flags();
        fake->SetHandler(name, [&gate, flags, result, cancelledResult](const fakedevicelib::FakeCall& call) {
            const int n = ++gate.calls;
            if (n == gate.holdCall) {
                gate.entered = true;
                while (!gate.released) {
                    if (gate.cancelEnds && flags->cancel[0] != 0) {
                        gate.cancelled = true;
                        return cancelledResult;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
            // What the disc callback would store: the number of failed discs, in the job
            // copy that came as the context.
            auto* job = reinterpret_cast<JobRecord*>(static_cast<std::uintptr_t>(IntArg(call, 1)));
            job->FailedDiscs = 100 + job->Quantity;
            return result;
        });
    }

    // Quantities of the print-only jobs run, in order.
    std::vector<int> PrintedQuantities() {
        std::vector<int> quantities;
        for (const auto& call : fake->CallsOf("dllPrintOnly"))
            quantities.push_back(static_cast<int>(IntArg(call, 2)));
        return quantities;
    }

    std::vector<std::int64_t> ResetFlags() {
        std::vector<std::int64_t> flags;
        for (const auto& call : fake->CallsOf("dllResetMachine")) flags.push_back(IntArg(call, 2));
        return flags;
    }

    static JobRecord PrintJob(int quantity) {
        JobRecord job = NewJobRecord();
        job.JobMode = kJobPrintOnly;
        job.Quantity = quantity;
        return job;
    }

    brisquel::test::TempRoot traceRoot;
    TraceWriter trace;
    FakeControl fake;
    std::unique_ptr<CRondelineDLL> dll = std::make_unique<CRondelineDLL>(FAKE_DEVICE_LIB);
    ManualClock clock;
    PumpedSink sink;
    MapSettings settings;
    FakeUi ui;
    FakeQueue queue;
    int robotObject = 0;
    int discObject = 0;
    RunCallbacks callbacks{
        RobotCallbackRecord{&robotObject, nullptr}, DiscCallbackRecord{&discObject, nullptr}, {}};
    std::unique_ptr<UnitSupervisor> supervisor;
};

}  // namespace brisquel::jobmanager::test
