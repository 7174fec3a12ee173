// A run's hold on the printer through the daemon (in this process, on the system clock), with
// the real backend program and the virtual printer behind a socket port: only the run's labels
// reach the printer, every other job goes back to the spooler and is released there once the
// run lets the printer go (or its connection closes), and command files are refused meanwhile.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "ChildRun.h"
#include "FakePorts.h"
#include "JobStreams.h"
#include "driver/plugins/common/PipeClient.h"
#include "driver/plugins/common/PortClaimMessage.h"
#include "driver/plugins/monitor/JobFeeder.h"
#include "driver/plugins/monitor/MonitorDaemon.h"
#include "platform/ipc/SeqPacketSocket.h"
#include "sim/printer/socket/SocketPrinter.h"
#include "sim/printer/status/StatusPrinter.h"
#include "tests/support/NullSpooler.h"
#include "tests/support/TempRoot.h"

namespace brisquel::monitor::claimtest {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using driver::ClaimCode;
using testing::ChildRun;
using testing::Eventually;

constexpr const char* kPrinter = "Disc Printer";

// The scheduler's side: the one queue, and the jobs a backend handed back, held until released.
class HoldingSpooler final : public test::NullSpooler {
public:
    std::vector<spooler::PrinterInfo> printers;

    std::optional<std::vector<spooler::PrinterInfo>> ListPrinters(std::string*) override { return printers; }
    spooler::JobLookup GetJob(int jobId, spooler::JobInfo* job, std::string*) override {
        std::lock_guard lock(mutex_);
        job->id = jobId;
        job->state = held_.contains(jobId) ? spooler::JobState::Held : spooler::JobState::Pending;
        return spooler::JobLookup::Found;
    }
    bool ReleaseJob(int jobId, std::string*) override {
        std::lock_guard lock(mutex_);
        if (held_.erase(jobId) == 0) return false;
        released_.push_back(jobId);
        return true;
    }
    void Hold(int jobId) {
        std::lock_guard lock(mutex_);
        held_.insert(jobId);
    }
    std::vector<int> Released() const {
        std::lock_guard lock(mutex_);
        return released_;
    }

private:
    mutable std::mutex mutex_;
    std::set<int> held_;
    std::vector<int> released_;
};

class DaemonClaimTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::signal(SIGPIPE, SIG_IGN);
        socketPath_ = root_ / "p";
        port_ = "qovas:" + socketPath_.string();
        spooler::PrinterInfo queue;
        queue.name = kPrinter;
        queue.deviceUri = port_;
        spooler_->printers.push_back(queue);
        ASSERT_TRUE(socketPrinter_.Listen(socketPath_));
        socketPrinter_.Start();
        // A job not named within a second is not the run's.
        daemon_ = std::make_unique<MonitorDaemon>(spooler_, LanguageMonitor::Options{},
                                                  MonitorDaemon::DefaultTrustedUids(), 1000ms);
        std::string error;
        ASSERT_TRUE(daemon_->Start(&error)) << error;
        const Bytes stream = testing::CommandStream(256 << 10, 3);
        job_ = root_ / "job.prn";
        std::ofstream(job_, std::ios::binary)
            .write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
        stream_ = stream;
    }
    void TearDown() override {
        daemon_.reset();
        socketPrinter_.Stop();
    }

    // Job `jobId` through the backend: its exit code.
    int PrintJob(std::uint32_t jobId) {
        ChildRun backend(
            test::BuildDir() / "bin" / "qovas", {std::to_string(jobId), "ann", "doc", "1", "", job_.string()},
            {"DEVICE_URI=" + port_, std::string("PRINTER=") + kPrinter}, -1, root_ / "backend.err");
        EXPECT_TRUE(backend.Started());
        const int status = backend.Wait();
        // The scheduler holds a job its backend handed back.
        if (status == kBackendHold) spooler_->Hold(static_cast<int>(jobId));
        return status;
    }

    ipc::SeqPacketSocket Claim() {
        auto socket = ipc::SeqPacketSocket::Connect(driver::ClaimSocketPath(port_));
        EXPECT_TRUE(socket);
        EXPECT_EQ(Ask(*socket, ClaimCode::Claim), driver::kClaimTaken);
        return std::move(*socket);
    }
    static std::uint32_t Ask(ipc::SeqPacketSocket& socket, ClaimCode code, std::uint32_t value = 0) {
        socket.Send(driver::EncodeClaimMessage({static_cast<std::uint32_t>(code), value}));
        const auto reply = socket.Receive(16, 10s);
        if (!reply) return 0xFFFFFFFFu;
        const auto message = driver::ParseClaimMessage(*reply);
        return message
                   ? (code == ClaimCode::Claim || code == ClaimCode::Release ? message->code : message->value)
                   : 0xFFFFFFFEu;
    }

    test::TempRoot root_;
    std::filesystem::path socketPath_, job_;
    std::string port_;
    Bytes stream_;
    std::shared_ptr<HoldingSpooler> spooler_ = std::make_shared<HoldingSpooler>();
    sim::StatusPrinter printer_;
    testing::KeptStream kept_;
    sim::SocketPrinter socketPrinter_{printer_, kept_.Handlers()};
    std::unique_ptr<MonitorDaemon> daemon_;
};

TEST_F(DaemonClaimTest, OnlyTheRunsLabelsReachThePrinterAndTheRestPrintsAfterTheRun) {
    auto run = Claim();
    Ask(run, ClaimCode::Label, 7);
    EXPECT_EQ(PrintJob(7), kBackendOk);
    EXPECT_TRUE(kept_.Bytes() == stream_);
    EXPECT_EQ(Ask(run, ClaimCode::Fed, 7), 1u);

    // A print from elsewhere: back to the spooler, nothing of it at the printer.
    EXPECT_EQ(PrintJob(8), kBackendHold);
    EXPECT_EQ(kept_.Bytes().size(), stream_.size());
    EXPECT_EQ(Ask(run, ClaimCode::Fed, 8), 0u);
    EXPECT_TRUE(spooler_->Released().empty());

    EXPECT_EQ(Ask(run, ClaimCode::Release), driver::kClaimOk);
    ASSERT_TRUE(Eventually([&] { return spooler_->Released() == std::vector<int>{8}; }, 10s));
    // Released, it prints as any job.
    EXPECT_EQ(PrintJob(8), kBackendOk);
    EXPECT_EQ(kept_.Bytes().size(), 2 * stream_.size());
}

TEST_F(DaemonClaimTest, AKilledRunLeavesThePrinterFreeAndWhatWaitedIsReleased) {
    {
        auto run = Claim();
        EXPECT_EQ(PrintJob(9), kBackendHold);
    }  // the connection closes as the process that held it dies
    ASSERT_TRUE(Eventually([&] { return spooler_->Released() == std::vector<int>{9}; }, 10s));
    EXPECT_EQ(PrintJob(10), kBackendOk);
    EXPECT_TRUE(kept_.Bytes() == stream_);
}

TEST_F(DaemonClaimTest, ACommandFileIsRefusedWithOneLogLineWhileARunHoldsThePrinter) {
    const auto page = root_ / "cln4.out";
    {
        const Bytes file = testing::CommandStream(6000, 5, 1000);
        std::ofstream(page, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    driver::PipeClient client(port_);
    {
        auto run = Claim();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(client.SendFile(kPrinter, page), driver::kPipeBusy);
        const std::string log = ::testing::internal::GetCapturedStderr();
        const std::string line = "qovaslm: " + port_ + ": refused a file print of uid " +
                                 std::to_string(::geteuid()) + ": a disc job is running on the printer\n";
        std::size_t lines = 0;
        for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++lines;
        EXPECT_EQ(lines, 1u) << log;
        EXPECT_EQ(log.find("refused a file print", log.find(line) + line.size()), std::string::npos) << log;
        EXPECT_TRUE(kept_.Bytes().empty());
        EXPECT_EQ(Ask(run, ClaimCode::Release), driver::kClaimOk);
    }
    EXPECT_EQ(client.SendFile(kPrinter, page), driver::kPipeAccepted);
    EXPECT_TRUE(Eventually([&] { return !kept_.Bytes().empty(); }, 20s));
}

}  // namespace
}  // namespace brisquel::monitor::claimtest
