// The printer's windows ask the virtual unit's printer about its state while it holds a job (a
// page printed to its queue waits there for a disc): through the private scheduler's queue,
// the monitor daemon and the printer's socket, as the Properties window asks.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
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
// printer, still holding it, answers every question within a second (it used to take 19.5 s:
// the question's own session waited for the held job to print).
TEST_F(HeldJobQuestion, APrinterHoldingAJobAnswersWithinASecond) {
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
        EXPECT_LT(took, 1s) << took.count() << " ms";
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
        EXPECT_LT(took, 1s) << took.count() << " ms";
    }
    EXPECT_NE(rig_->UnitRequest("state").find("\"jobsHeld\":1"), std::string::npos);
}

}  // namespace
}  // namespace brisquel::test
