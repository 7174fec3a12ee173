// Questions through the port's pipe server, on the system clock, to a printer that holds a job:
// it has the whole job and waits for a disc to print it on, and until then it answers the job
// status query "still active". It answers every status question at once meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <thread>

#include "FakePorts.h"
#include "JobStreams.h"
#include "driver/plugins/common/PrinterChannel.h"
#include "driver/plugins/common/StatusPackets.h"
#include "driver/plugins/monitor/LanguageMonitor.h"
#include "driver/plugins/monitor/PipeServer.h"
#include "sim/printer/status/StatusPrinter.h"
#include "tests/support/TempRoot.h"

namespace brisquel::monitor {
namespace {

using namespace std::chrono_literals;

constexpr const char* kHeldJobPort = "qovas:/tmp/virtual-printer.sock";
constexpr const char* kHeldJobPrinter = "disc1";

std::vector<std::uint8_t> HeldJobBytes(const driver::BidiPacket& packet) {
    return {packet.bytes().begin(), packet.bytes().end()};
}

class HeldJobQuestionTest : public ::testing::Test {
protected:
    void SetUp() override {
        printer_.SetJobActiveAnswers(std::numeric_limits<int>::max());
        LanguageMonitor::Options options;
        options.connect = [this](std::string_view) -> std::unique_ptr<PortConnection> {
            return std::move(connection_);
        };
        monitor_ = std::make_unique<LanguageMonitor>(std::move(options));
        ASSERT_TRUE(monitor_->OpenPortEx(kHeldJobPort, kHeldJobPrinter));
        server_ = std::make_unique<PipeServer>(*monitor_, kHeldJobPort);
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
    }
    void TearDown() override {
        // Closing the port ends a document end that still waits for the printer.
        if (monitor_) monitor_->ClosePort(kHeldJobPort);
        if (job_.joinable()) job_.join();
        server_.reset();
        monitor_.reset();
    }

    // A question as the printer's windows ask it, and how long its answer took.
    std::pair<driver::PrinterChannel::Reply, std::chrono::milliseconds> Ask(
        const driver::BidiPacket& question) {
        driver::PrinterChannel channel(kHeldJobPrinter, kHeldJobPort);
        const auto start = std::chrono::steady_clock::now();
        auto reply = channel.Transact(question);
        return {std::move(reply), std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - start)};
    }

    brisquel::test::TempRoot root_;
    sim::StatusPrinter printer_;
    std::unique_ptr<PortConnection> connection_ = std::make_unique<testing::PrinterConnection>(printer_);
    std::unique_ptr<LanguageMonitor> monitor_;
    std::unique_ptr<PipeServer> server_;
    std::thread job_;
};

// Each question opens a short document of its own; its end must not wait for the printer's
// "job done", which a printer holding a job gives only once that job has printed (about 20 s of
// idle passes instead). The printer needs no time to answer; the bound is far below those 20 s
// and leaves room for a machine busy with other work.
TEST_F(HeldJobQuestionTest, EachQuestionIsAnsweredLongBeforeTheHeldJobPrints) {
    for (const driver::BidiPacket& question :
         {driver::GetAllItemsPacket(), driver::GetItemPacket(driver::items::kPrinterState),
          driver::GetItemPacket(driver::items::kDeviceIdentifier)}) {
        const auto [reply, took] = Ask(question);
        EXPECT_TRUE(reply.answered) << reply.pipeResult;
        EXPECT_LT(took, 5s) << took.count() << " ms";
    }
    // The documents still ended as the printer expects: job end, then the session's end.
    const auto received = printer_.Received();
    std::vector<std::vector<std::uint8_t>> packets;
    for (const auto& packet : received) packets.push_back(HeldJobBytes(packet));
    const auto end = std::find(packets.begin(), packets.end(), HeldJobBytes(driver::JobEndPacket(true)));
    ASSERT_NE(end, packets.end());
    EXPECT_NE(std::find(end, packets.end(), HeldJobBytes(driver::SessionEndPacket())), packets.end());
}

// The job's own document stays open until the printer has printed it: a question meanwhile is
// told at once that the printer is busy, and is not left waiting.
TEST_F(HeldJobQuestionTest, WhileTheJobsDocumentIsOpenAQuestionIsToldBusyAtOnce) {
    job_ = std::thread([this] {
        if (!monitor_->StartDocPort(kHeldJobPort, kHeldJobPrinter, 7, "label")) return;
        const std::vector<std::uint8_t> stream = testing::CommandStream(4096);
        std::size_t done = 0;
        while (done < stream.size()) {
            std::size_t written = 0;
            if (!monitor_->WritePort(kHeldJobPort, std::span(stream).subspan(done), &written) || written == 0)
                break;
            done += written;
        }
        monitor_->EndDocPort(kHeldJobPort);
    });
    const auto port = monitor_->Find(kHeldJobPort);
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(testing::Eventually([&] { return port->Session().JobEnded(); }, 30s));

    const auto [reply, took] = Ask(driver::GetAllItemsPacket());
    EXPECT_FALSE(reply.answered);
    EXPECT_EQ(reply.pipeResult, driver::kPipeBusy);
    EXPECT_LT(took, 5s) << took.count() << " ms";
}

}  // namespace
}  // namespace brisquel::monitor
