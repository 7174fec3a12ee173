// One burner hanging alone (its kit calls wait) while the robot and the printer go on; the
// stall ends by itself.
#include "platform/burnkit/StdioStall.h"
#include "tests/sim/unit/UnitFixture.h"

namespace brisquel::sim::test {
namespace {

class UnitBurnerStallTest : public UnitFixture {
protected:
    UnitBurnerStallTest() : UnitFixture(true) {}
};

TEST_F(UnitBurnerStallTest, OneBurnerHangsWhileTheRobotAnswers) {
    const std::uint8_t resume[1] = {0xDD};
    ASSERT_EQ(Unit().Request("fault stall-burner 0 30"), "{\"ok\":true}");
    const auto until = burnkit::ReadStdioStall(Unit().BurnerFolder(0));
    ASSERT_TRUE(until);
    EXPECT_GT(*until, burnkit::StallClock::now() + std::chrono::seconds(20));
    EXPECT_EQ(Robot().Receive(resume), std::vector<std::uint8_t>{0xA5});
    EXPECT_NE(Unit().StateJson().find("{\"fault\":\"stall-burner\",\"value\":30,\"fired\":true}"),
              std::string::npos);
}

TEST_F(UnitBurnerStallTest, ABurnerTheUnitLacksIsRefused) {
    for (const char* request : {"fault stall-burner 1 5", "fault stall-burner 0", "fault stall-burner 4 5"})
        EXPECT_NE(Unit().Request(request).find("\"ok\":false"), std::string::npos) << request;
    EXPECT_FALSE(burnkit::ReadStdioStall(Unit().BurnerFolder(0)));
}

}  // namespace
}  // namespace brisquel::sim::test
