// The prints a run's claim sent back to a private scheduler outlive the daemon: killed and
// started again, it releases them; stopped while the scheduler does not answer, it stops at
// once and leaves them to its next start. The daemon and our backend run as programs, the
// run's claim is the device library's, the printer is the virtual one behind a socket port.
#include <gtest/gtest.h>

#include <cups/cups.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <thread>

#include "ChildRun.h"
#include "FakePorts.h"
#include "JobStreams.h"
#include "devicectl/printer/PrinterClaim.h"
#include "driver/plugins/monitor/JobServer.h"
#include "platform/spooler/CupsSpooler.h"
#include "sim/printer/socket/SocketPrinter.h"
#include "sim/printer/status/StatusPrinter.h"
#include "tests/support/PrivateCupsd.h"
#include "tests/support/TempRoot.h"

namespace brisquel::monitor {
namespace {

using namespace std::chrono_literals;
using testing::ChildRun;
using testing::Eventually;

constexpr const char* kQueue = "Disc";

class SentBackJobsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::signal(SIGPIPE, SIG_IGN);
        if (!cupsd_.Running()) GTEST_SKIP() << cupsd_.error();
        ::setenv("CUPS_SERVER", cupsd_.Server().c_str(), 1);
        socketPath_ = root_ / "p";
        port_ = "qovas:" + socketPath_.string();
        ASSERT_TRUE(cupsd_.AddPrinter(kQueue, port_, test::PrivateCupsd::Queue::Started)) << cupsd_.error();
        ASSERT_TRUE(socketPrinter_.Listen(socketPath_));
        socketPrinter_.Start();
        StartDaemon();
    }
    void TearDown() override {
        if (cupsdStopped_) ::kill(cupsdPid_, SIGCONT);
        if (daemon_) {
            daemon_->Signal(SIGTERM);
            daemon_->Wait(60);
        }
        socketPrinter_.Stop();
    }

    void StartDaemon() {
        daemon_ = std::make_unique<ChildRun>(test::BuildDir() / "bin" / "qovaslm", std::vector<std::string>{},
                                             std::vector<std::string>{}, -1,
                                             root_ / ("qovaslm-" + std::to_string(++starts_) + ".err"));
        ASSERT_TRUE(daemon_->Started());
        ASSERT_TRUE(Eventually(
            [&] {
                return std::filesystem::exists(JobServer::SocketPath(port_)) &&
                       DaemonLog().find("serving") != std::string::npos;
            },
            30s))
            << DaemonLog();
    }
    std::string DaemonLog() const {
        std::string text;
        for (const auto& line : testing::Lines(root_ / ("qovaslm-" + std::to_string(starts_) + ".err")))
            text += line + "\n";
        return text;
    }

    int Submit(std::uint32_t seed) {
        std::string error;
        const auto job = spooler_.SubmitRaw(kQueue, "print", testing::CommandStream(64 << 10, seed), &error);
        EXPECT_TRUE(job) << error;
        return job.value_or(0);
    }
    spooler::JobState State(int job) {
        spooler::JobInfo info;
        return spooler_.GetJob(job, &info) == spooler::JobLookup::Found ? info.state
                                                                        : spooler::JobState::Aborted;
    }

    // A run holds the printer and two prints reach the spooler: both are sent back, held there,
    // while the run's label (named as it is handed off, after them) prints.
    std::pair<int, int> TwoPrintsSentBack(devicectl::PrinterClaim& run) {
        const auto taking = run.Take(port_);
        EXPECT_TRUE(taking.Taken()) << taking.why;
        const int first = Submit(1), second = Submit(2);
        const int label = Submit(3);
        EXPECT_TRUE(run.AddLabel(label));
        EXPECT_EQ(cupsd_.WaitForJobEnd(label, 60), IPP_JSTATE_COMPLETED) << DaemonLog();
        EXPECT_TRUE(Eventually(
            [&] {
                return State(first) == spooler::JobState::Held && State(second) == spooler::JobState::Held;
            },
            60s))
            << DaemonLog();
        return {first, second};
    }

    test::TempRoot root_;
    test::PrivateCupsd cupsd_{{.backends = {test::BuildDir() / "bin" / "qovas"}, .filters = {}}};
    spooler::CupsSpooler spooler_{cupsd_.Server()};
    std::filesystem::path socketPath_;
    std::string port_;
    sim::StatusPrinter printer_;
    testing::KeptStream kept_;
    sim::SocketPrinter socketPrinter_{printer_, kept_.Handlers()};
    std::unique_ptr<ChildRun> daemon_;
    int starts_ = 0;
    pid_t cupsdPid_ = -1;
    bool cupsdStopped_ = false;
};

TEST_F(SentBackJobsTest, AKilledDaemonStartedAgainReleasesThePrintsItHadSentBack) {
    auto run = std::make_unique<devicectl::PrinterClaim>();
    const auto [first, second] = TwoPrintsSentBack(*run);
    daemon_->Signal(SIGKILL);
    daemon_->Wait(60);
    run.reset();  // the run's connection went with the daemon
    StartDaemon();
    EXPECT_EQ(cupsd_.WaitForJobEnd(first, 60), IPP_JSTATE_COMPLETED) << DaemonLog();
    EXPECT_EQ(cupsd_.WaitForJobEnd(second, 60), IPP_JSTATE_COMPLETED) << DaemonLog();
    EXPECT_NE(DaemonLog().find("2 print(s) sent back before the daemon started again go on"),
              std::string::npos)
        << DaemonLog();
}

TEST_F(SentBackJobsTest, AStopWhileTheSchedulerDoesNotAnswerIsPromptAndLeavesThePrintsToTheNextStart) {
    devicectl::PrinterClaim run;
    const auto [first, second] = TwoPrintsSentBack(run);
    cupsdPid_ = cupsd_.Pid();
    ASSERT_GT(cupsdPid_, 0);
    ASSERT_EQ(::kill(cupsdPid_, SIGSTOP), 0);
    cupsdStopped_ = true;
    // The run ends: the daemon asks the silent scheduler to let the prints go.
    run.Release();
    ASSERT_TRUE(Eventually(
        [&] { return DaemonLog().find("2 print(s) kept waiting go on") != std::string::npos; }, 30s))
        << DaemonLog();
    std::this_thread::sleep_for(500ms);  // the question is out
    const auto stopping = std::chrono::steady_clock::now();
    daemon_->Signal(SIGTERM);
    EXPECT_EQ(daemon_->Wait(60), 0);
    const auto took = std::chrono::steady_clock::now() - stopping;
    RecordProperty("stop_ms",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    // A correctness bound, generous for a loaded machine: the scheduler's own time-out is 15 s.
    EXPECT_LT(took, 5s);
    const std::string stoppedLog = DaemonLog();
    EXPECT_EQ(stoppedLog.find("was not held at the spooler"), std::string::npos) << stoppedLog;

    ASSERT_EQ(::kill(cupsdPid_, SIGCONT), 0);
    cupsdStopped_ = false;
    StartDaemon();
    EXPECT_EQ(cupsd_.WaitForJobEnd(first, 60), IPP_JSTATE_COMPLETED) << DaemonLog();
    EXPECT_EQ(cupsd_.WaitForJobEnd(second, 60), IPP_JSTATE_COMPLETED) << DaemonLog();
}

}  // namespace
}  // namespace brisquel::monitor
