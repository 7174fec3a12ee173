// The printer's windows ask the virtual unit's printer about its state while it holds a job (a
// page printed to its queue waits there for a disc): through the private scheduler's queue,
// the monitor daemon and the printer's socket, as the Properties window asks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "driver/plugins/common/MonitorPipeMessage.h"
#include "driver/plugins/common/PrinterChannel.h"
#include "driver/plugins/common/StatusPackets.h"
#include "platform/spooler/CupsSpooler.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/VirtualUnitRig.h"
#include "tests/support/OnePagePdf.h"
#include "tests/support/TempRoot.h"

namespace brisquel::test {
namespace {

using namespace std::chrono_literals;

// A question answered without waiting for the held job takes well under a second; one that
// waited would take the monitor's 20 s. The bound leaves room for a machine busy on every core.
constexpr auto kAnswerBound = 3s;

class HeldJobQuestion : public ::testing::Test {
protected:
    void SetUp() override {
        VirtualUnitRig::Options options;
        options.folder = root_ / "machine";
        options.buildBin = BuildDir() / "bin";
        rig_ = std::make_unique<VirtualUnitRig>(options);
        ASSERT_TRUE(rig_->Start()) << rig_->Error();
    }

    // One question as the printer's windows ask it, and how long its answer took.
    std::pair<driver::PrinterChannel::Reply, std::chrono::milliseconds> Ask(
        driver::PrinterChannel& channel, const driver::BidiPacket& question) {
        const auto start = std::chrono::steady_clock::now();
        auto reply = channel.Transact(question);
        return {std::move(reply), std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - start)};
    }

    TempRoot root_;
    std::unique_ptr<VirtualUnitRig> rig_;
};

// While the job's data goes to the printer and the monitor waits for it to be printed, the
// printer is busy with it: a question is told so at once. Once the job has left the queue the
// printer, still holding it, answers every question at once (the question's own
// session does not wait for the held job to print), and takes no maintenance page.
TEST_F(HeldJobQuestion, APrinterHoldingAJobAnswersAtOnce) {
    const auto pdf = root_ / "page.pdf";
    WriteOnePagePdf(pdf, "0 0 1 rg 60 60 220 220 re f");
    int status = -1;
    RunProgram("/usr/bin/lp", {"-d", rig_->Queue(), pdf.string()}, &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(UnitStateHolds(*rig_, 0, "\"jobsHeld\":1")) << rig_->UnitRequest("state");

    spooler::CupsSpooler spooler(rig_->CupsServer());
    std::string error;
    auto channel = driver::PrinterChannel::ForPrinter(spooler, rig_->Queue(), &error);
    ASSERT_TRUE(channel) << error;

    {
        const auto [reply, took] = Ask(*channel, driver::GetAllItemsPacket());
        // The job's document may have ended already on a slow machine; then it is answered.
        if (!reply.answered) {
            EXPECT_EQ(reply.pipeResult, driver::kPipeBusy);
        }
        EXPECT_LT(took, kAnswerBound) << took.count() << " ms";
    }

    // The job's document ends once the monitor has given up waiting for the printer to print
    // it (its ten idle passes, about 20 s); the printer goes on holding it.
    std::vector<ipp_jstate_t> states;
    for (int i = 0; i < 900; ++i) {
        states = QueueJobStates(rig_->CupsServer(), rig_->Queue());
        if (states == std::vector<ipp_jstate_t>{IPP_JSTATE_COMPLETED}) break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(states, std::vector<ipp_jstate_t>{IPP_JSTATE_COMPLETED});
    for (const driver::BidiPacket& question :
         {driver::GetAllItemsPacket(), driver::GetItemPacket(driver::items::kPrinterState),
          driver::GetItemPacket(driver::items::kDeviceIdentifier)}) {
        const auto [reply, took] = Ask(*channel, question);
        EXPECT_TRUE(reply.answered) << reply.pipeResult;
        EXPECT_LT(took, kAnswerBound) << took.count() << " ms";
    }
    EXPECT_NE(rig_->UnitRequest("state").find("\"jobsHeld\":1"), std::string::npos);

    // A maintenance page (the nozzle check's) sent now would be printed on the held job's disc
    // in its place: it is refused as the printer's being busy, each time, and the printer
    // goes on holding the one job.
    const auto page = BuildDir() / "share/brisquel/reject.prn";
    ASSERT_TRUE(std::filesystem::is_regular_file(page)) << page;
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string said;
        EXPECT_FALSE(channel->SendFile(page, [&](std::string_view, std::string_view text) { said = text; }));
        EXPECT_EQ(said, driver::PrinterChannel::kBusyText) << attempt;
    }
    std::this_thread::sleep_for(500ms);
    EXPECT_NE(rig_->UnitRequest("state").find("\"jobsHeld\":1"), std::string::npos)
        << rig_->UnitRequest("state");
}

// The user cancels an alignment while its page waits for the printer ("Waiting for the
// printer...": the monitor wakes the printer for a few seconds before the page goes): the page
// is not printed, and the printer holds no job that a later disc would carry. Sent to its end,
// the same page is held.
TEST_F(HeldJobQuestion, AnAlignmentPageCancelledWhileItWaitsLeavesNoJobAtThePrinter) {
    spooler::CupsSpooler spooler(rig_->CupsServer());
    std::string error;
    auto channel = driver::PrinterChannel::ForPrinter(spooler, rig_->Queue(), &error);
    ASSERT_TRUE(channel) << error;
    const auto page = BuildDir() / "share/brisquel/driver/3/qovaalg4.out";
    ASSERT_TRUE(std::filesystem::is_regular_file(page)) << page;

    std::atomic<bool> cancel{false};
    std::thread user([&] {
        std::this_thread::sleep_for(1s);
        cancel = true;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(channel->SendFile(page, {}, &cancel));
    user.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    // The port serves its requests one after the other: once a question is answered, the
    // monitor is done with the cancelled page.
    EXPECT_TRUE(channel->Transact(driver::GetItemPacket(driver::items::kPrinterState)).answered);
    std::this_thread::sleep_for(1s);
    EXPECT_NE(rig_->UnitRequest("state").find("\"jobsHeld\":0"), std::string::npos)
        << rig_->UnitRequest("state");

    // The build's alignment page is a placeholder of the maker's, made of our packets with no
    // page in them: held at the printer, it is one the virtual printer says prints nothing.
    rig_->AcceptUnitError("the job prints no page");
    EXPECT_TRUE(channel->SendFile(page));
    EXPECT_TRUE(UnitStateHolds(*rig_, 0, "\"jobsHeld\":1")) << rig_->UnitRequest("state");
}

}  // namespace
}  // namespace brisquel::test
