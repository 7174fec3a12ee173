// A private scheduler with our backend in its ServerBin and the qovaslm daemon as a program:
// a RAW queue on a socket port prints a printer file through the daemon, and a job for a
// printer that is not there is retried.
#include <gtest/gtest.h>

#include <cups/cups.h>
#include <signal.h>
#include <stdlib.h>

#include <fstream>

#include "ChildRun.h"
#include "FakePorts.h"
#include "JobStreams.h"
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

constexpr const char* kQueue = "Disc";

class CupsBackendTest : public ::testing::Test {
protected:
    // The scheduler's lines about jobs (what our backend said, among others).
    std::string JobLog() const {
        std::string out;
        for (const auto& line : testing::Lines(cupsd_.folder() / "log" / "error_log")) {
            if (line.find("[Job ") != std::string::npos) out += line + "\n";
        }
        return out;
    }

    void SetUp() override {
        ::signal(SIGPIPE, SIG_IGN);
        if (!cupsd_.Running()) GTEST_SKIP() << cupsd_.error();
        ::setenv("CUPS_SERVER", cupsd_.Server().c_str(), 1);
        socketPath_ = root_ / "p";
        port_ = "qovas:" + socketPath_.string();
        ASSERT_TRUE(cupsd_.AddPrinter(kQueue, port_, test::PrivateCupsd::Queue::Started)) << cupsd_.error();
        daemon_ = std::make_unique<ChildRun>(test::BuildDir() / "bin" / "qovaslm", std::vector<std::string>{},
                                             std::vector<std::string>{}, -1, root_ / "qovaslm.err");
        ASSERT_TRUE(daemon_->Started());
        ASSERT_TRUE(
            testing::Eventually([&] { return std::filesystem::exists(JobServer::SocketPath(port_)); }, 30s))
            << ::testing::PrintToString(testing::Lines(root_ / "qovaslm.err"));
    }
    void TearDown() override {
        if (daemon_) {
            daemon_->Signal(SIGTERM);
            EXPECT_EQ(daemon_->Wait(60), 0);  // every port closed cleanly
        }
    }

    test::TempRoot root_;
    test::PrivateCupsd cupsd_{{.backends = {test::BuildDir() / "bin" / "qovas"}, .filters = {}}};
    std::filesystem::path socketPath_;
    std::string port_;
    std::unique_ptr<ChildRun> daemon_;
};

TEST_F(CupsBackendTest, APrinterFilePrintsThroughTheDaemonByteIdentical) {
    sim::StatusPrinter printer;
    testing::KeptStream kept;
    sim::SocketPrinter socketPrinter(printer, kept.Handlers());
    ASSERT_TRUE(socketPrinter.Listen(socketPath_));
    socketPrinter.Start();
    const auto stream = testing::CommandStream(2 << 20, 5);
    spooler::CupsSpooler spooler(cupsd_.Server());
    std::string error;
    const auto job = spooler.SubmitRaw(kQueue, "label.prn", stream, &error);
    ASSERT_TRUE(job) << error;
    EXPECT_EQ(cupsd_.WaitForJobEnd(*job, 20), IPP_JSTATE_COMPLETED)
        << JobLog() << ::testing::PrintToString(testing::Lines(root_ / "qovaslm.err"));
    EXPECT_TRUE(kept.Bytes() == stream) << socketPrinter.CommandBytes() << " of " << stream.size();
}

TEST_F(CupsBackendTest, AJobForAPrinterThatIsNotThereIsRetried) {
    spooler::CupsSpooler spooler(cupsd_.Server());
    std::string error;
    const auto job = spooler.SubmitRaw(kQueue, "label.prn", testing::CommandStream(4096, 6), &error);
    ASSERT_TRUE(job) << error;
    // The backend asked for a retry (its offline-report is checked in DaemonTest: the
    // scheduler drops the reason again when the backend ends).
    ASSERT_TRUE(testing::Eventually(
        [&] { return JobLog().find("Backend returned status 6 (retry job later)") != std::string::npos; },
        60s));
    spooler::JobInfo info;
    ASSERT_EQ(spooler.GetJob(*job, &info), spooler::JobLookup::Found);
    EXPECT_LT(static_cast<int>(info.state),
              static_cast<int>(spooler::JobState::Canceled));  // not ended: retried
}

}  // namespace
}  // namespace brisquel::monitor
