// The driver's spooler paths against a real scheduler: pausing around maintenance prints and
// status packets sent as RAW jobs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "driver/plugins/common/PrinterChannel.h"
#include "driver/plugins/common/PrinterQueue.h"
#include "driver/plugins/common/PrinterSettings.h"
#include "driver/plugins/common/StatusPackets.h"
#include "platform/spooler/CupsSpooler.h"
#include "tests/support/PrivateCupsd.h"
#include "tests/support/TempRoot.h"

namespace brisquel::driver {
namespace {

using Bytes = std::vector<std::uint8_t>;
using spooler::JobState;

// Each test starts with a scheduler of its own and one queue, disc1, whose device URI is a plain
// file, so job ids and job lists never mix between tests.
class SpoolerIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, so a machine where the private scheduler can't run skips
        // the tests instead of failing them.
        if (!cupsd_.Running()) GTEST_SKIP() << cupsd_.error();
        ASSERT_TRUE(cupsd_.AddPrinter("disc1", "file:///dev/null")) << cupsd_.error();
    }

    std::vector<spooler::JobInfo> Jobs() {
        // A failed listing comes back as an empty vector, which the tests that count jobs see as a
        // wrong size.
        return spooler_.ListJobs("disc1").value_or(std::vector<spooler::JobInfo>{});
    }

    test::TempRoot root_;
    test::PrivateCupsd cupsd_;
    // Initialized from cupsd_.Server(), so it must stay declared after cupsd_.
    spooler::CupsSpooler spooler_{cupsd_.Server()};
};

TEST_F(SpoolerIntegrationTest, ChannelOfAQueueUsesItsDeviceUriAsThePort) {
    ASSERT_TRUE(cupsd_.AddPrinter("disc2", "qovas:/dev/usb/lp0"));
    auto channel = PrinterChannel::ForPrinter(spooler_, "disc2");
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->printerName(), "disc2");
    EXPECT_EQ(channel->portName(), "qovas:/dev/usb/lp0");
    auto info = spooler_.GetPrinter("disc2");
    ASSERT_TRUE(info);
    EXPECT_TRUE(IsBidiPrinter(*info));
    EXPECT_FALSE(IsBidiPrinter(*spooler_.GetPrinter("disc1")));
    std::string error;
    EXPECT_FALSE(PrinterChannel::ForPrinter(spooler_, "nosuch", &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(SpoolerIntegrationTest, MaintenancePausesAndResumesTheQueuedJobs) {
    auto a = spooler_.SubmitRaw("disc1", "a", Bytes{1});
    auto b = spooler_.SubmitRaw("disc1", "b", Bytes{2});
    auto c = spooler_.SubmitRaw("disc1", "c", Bytes{3});
    ASSERT_TRUE(a && b && c);
    ASSERT_TRUE(spooler_.HoldJob(*b));  // held by the user before: stays held

    PrinterSettings settings("disc1");
    ASSERT_TRUE(settings.PauseOtherJobs(spooler_));
    // Only the jobs the pause itself held are recorded. b was held already and is left out, which
    // is what keeps the resume from releasing it.
    EXPECT_THAT(settings.ReadPausedJobIds(), ::testing::ElementsAre(*a, *c));
    for (const auto& job : Jobs()) EXPECT_EQ(job.state, JobState::Held) << job.id;

    ASSERT_TRUE(settings.ResumePausedJobs(spooler_));
    const auto jobs = Jobs();
    ASSERT_EQ(jobs.size(), 3u);
    // The list is in order of submission: 0 is a, 1 is b, 2 is c.
    EXPECT_EQ(jobs[0].state, JobState::Pending);
    EXPECT_EQ(jobs[1].state, JobState::Held);
    EXPECT_EQ(jobs[2].state, JobState::Pending);
    EXPECT_TRUE(settings.ReadPausedJobIds().empty());
}

TEST_F(SpoolerIntegrationTest, PacketsGoOutAsNamedRawJobsExceptOnAFilePort) {
    auto info = spooler_.GetPrinter("disc1");
    ASSERT_TRUE(info);
    const BidiPacket packet = SetCartridgesRawPacket(7, 6);
    std::string error;
    ASSERT_TRUE(SendPacketAsRawJob(spooler_, *info, packet.bytes(), &error)) << error;
    // Same call, other bytes: the job's title follows from the packet's content, as the two titles
    // below show.
    ASSERT_TRUE(SendPacketAsRawJob(spooler_, *info, Bytes{0x1B, 0x7A}, &error)) << error;
    auto jobs = Jobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].title, "Inkjet Download");
    EXPECT_EQ(jobs[1].title, "No Document Name");
    char name[32];
    // CUPS keeps a job's first document in its spool folder as "d", the job id padded to five
    // digits, and "-001": job 12 is d00012-001.
    std::snprintf(name, sizeof name, "d%05d-001", jobs[0].id);
    std::ifstream in(cupsd_.SpoolFolder() / name, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}),
              Bytes(packet.bytes().begin(), packet.bytes().end()));

    // Changes only this local copy, not the queue. With a bare file port the call still succeeds
    // but submits nothing, so the count stays at the two jobs from before.
    info->deviceUri = "FILE:";
    EXPECT_TRUE(SendPacketAsRawJob(spooler_, *info, packet.bytes()));
    EXPECT_EQ(Jobs().size(), 2u);
}

}  // namespace
}  // namespace brisquel::driver
