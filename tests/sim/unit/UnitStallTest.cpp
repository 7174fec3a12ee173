// The whole unit hanging as behind a hung USB hub: the robot answers nothing, the printer's
// port neither reads nor answers, the kit's calls on the burners wait; all of it comes back
// when the stall ends.
#include <future>

#include "driver/plugins/common/StatusPackets.h"
#include "platform/burnkit/LinuxBurnKit.h"
#include "platform/burnkit/StdioStall.h"
#include "tests/sim/printer/socket/HostConnection.h"
#include "tests/sim/unit/UnitFixture.h"

namespace brisquel::sim::test {
namespace {

using namespace std::chrono_literals;

class UnitStallTest : public UnitFixture {
protected:
    UnitStallTest() : UnitFixture(true) {}
};

TEST_F(UnitStallTest, RobotPrinterAndBurnerAnswerNothingUntilTheStallEnds) {
    burnkit::LinuxBurnKit kit;
    ASSERT_TRUE(kit.Start());
    std::unique_ptr<burnkit::KitDrive> drive;
    burnkit::KitError error;
    ASSERT_EQ(kit.CreateDrive("stdio:" + Unit().BurnerMedium(0).string(), 4, nullptr, nullptr, drive, error),
              burnkit::kExceptionNone)
        << error.text;
    HostConnection host(Unit().PrinterSocketPath());
    ASSERT_TRUE(host.Connected());
    const std::uint8_t resume[1] = {0xDD};
    ASSERT_EQ(Robot().Receive(resume), std::vector<std::uint8_t>{0xA5});

    ASSERT_EQ(Unit().Request("fault stall 30"), "{\"ok\":true}");
    EXPECT_TRUE(Robot().Receive(resume).empty());
    ASSERT_TRUE(host.Write(driver::JobStatusQueryPacket().bytes()));
    const auto during = host.ReadPackets(1, 1);
    ASSERT_TRUE(during);
    EXPECT_TRUE(during->empty()) << "the printer answered during the stall";
    auto tray = std::async(std::launch::async, [&] {
        bool present = false, open = false;
        burnkit::KitError trayError;
        return drive->GetMediaTrayStatus(present, open, trayError);
    });
    EXPECT_EQ(tray.wait_for(300ms), std::future_status::timeout) << "the kit's call did not wait";

    // Half-way the unit still hangs; at its end everything answers again, the query sent
    // during the stall included.
    clock_.Advance(15s);
    Unit().Pump();
    EXPECT_TRUE(Robot().Receive(resume).empty());
    clock_.Advance(15s);
    Unit().Pump();
    EXPECT_EQ(Robot().Receive(resume), std::vector<std::uint8_t>{0xA5});
    ASSERT_EQ(tray.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(tray.get(), burnkit::kExceptionNone);
    const auto after = host.ReadPackets(1);
    ASSERT_TRUE(after);
    ASSERT_EQ(after->size(), 1u);
    EXPECT_TRUE(driver::IsJobDoneReply(after->front()));
    EXPECT_FALSE(burnkit::ReadStdioStall(Unit().BurnerFolder(0)));
    EXPECT_NE(Unit().StateJson().find("{\"fault\":\"stall\",\"value\":30,\"fired\":true}"),
              std::string::npos);
}

// A link that went down during a stall stays down to its own end, and the other way round.
TEST_F(UnitStallTest, ALinkDownOverlappingAStallEndsAtTheLaterOfTheTwo) {
    const std::uint8_t resume[1] = {0xDD};
    ASSERT_EQ(Unit().Request("fault stall 5"), "{\"ok\":true}");
    ASSERT_EQ(Unit().Request("fault link-down 10"), "{\"ok\":true}");
    clock_.Advance(6s);
    Unit().Pump();
    EXPECT_TRUE(Robot().Receive(resume).empty());
    clock_.Advance(5s);
    Unit().Pump();
    EXPECT_EQ(Robot().Receive(resume), std::vector<std::uint8_t>{0xA5});

    ASSERT_EQ(Unit().Request("fault link-down 2"), "{\"ok\":true}");
    ASSERT_EQ(Unit().Request("fault stall 4"), "{\"ok\":true}");
    clock_.Advance(3s);
    Unit().Pump();
    EXPECT_TRUE(Robot().Receive(resume).empty());
    clock_.Advance(2s);
    Unit().Pump();
    EXPECT_EQ(Robot().Receive(resume), std::vector<std::uint8_t>{0xA5});
}

// The stall file's own end holds when nobody removes it (its unit went away).
TEST(StdioStallTest, AStallWhoseTimeHasPassedIsNoStall) {
    brisquel::test::TempRoot root;
    EXPECT_FALSE(burnkit::ReadStdioStall(root.path()));
    ASSERT_TRUE(burnkit::WriteStdioStall(root.path(), burnkit::StallClock::now() + 1h));
    EXPECT_TRUE(burnkit::ReadStdioStall(root.path()));
    ASSERT_TRUE(burnkit::WriteStdioStall(root.path(), burnkit::StallClock::now() - 1s));
    EXPECT_FALSE(burnkit::ReadStdioStall(root.path()));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(burnkit::WaitOutStdioStall(root.path(), nullptr));
    ASSERT_TRUE(burnkit::WriteStdioStall(root.path(), burnkit::StallClock::now() + 1h));
    EXPECT_TRUE(burnkit::WaitOutStdioStall(root.path(), [n = 0]() mutable { return ++n > 2; }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

}  // namespace
}  // namespace brisquel::sim::test
