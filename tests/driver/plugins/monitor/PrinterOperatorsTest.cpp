// Who may hold the printer: root and the daemon's own user always, the filters' account never
// (operator group or not); a user's membership of the
// operator group is looked up once and kept for a short time on the injectable clock, so a
// user who connects over and over costs the user directory one look in that time.
#include "driver/plugins/monitor/PrinterOperators.h"

#include <gtest/gtest.h>

#include <map>

#include "common/ManualClock.h"

namespace brisquel::monitor {
namespace {

using namespace std::chrono_literals;

TEST(PrinterOperatorsTest, AVerdictIsKeptForItsRecallAndThenLookedUpAgain) {
    ManualClock clock;
    std::map<uid_t, int> looks;
    bool member = true;
    const PrinterOperators operators({0, 7}, {8}, "ops", clock, [&](uid_t uid, const std::string& group) {
        EXPECT_EQ(group, "ops");
        ++looks[uid];
        return member;
    });
    EXPECT_TRUE(operators.MayOwn(0));
    EXPECT_TRUE(operators.MayOwn(7));
    // The filters' account, though the group names it.
    EXPECT_FALSE(operators.MayOwn(8));
    EXPECT_TRUE(looks.empty());  // none of them needs a look

    for (int i = 0; i < 1000; ++i) EXPECT_TRUE(operators.MayOwn(1000));
    EXPECT_EQ(looks[1000], 1);
    member = false;  // taken out of the group
    clock.SleepFor(PrinterOperators::kRecall - 1ms);
    EXPECT_TRUE(operators.MayOwn(1000));
    clock.SleepFor(1ms);
    EXPECT_FALSE(operators.MayOwn(1000));
    EXPECT_EQ(looks[1000], 2);
}

TEST(PrinterOperatorsTest, NoGroupMakesNoOperators) {
    ManualClock clock;
    int looks = 0;
    const PrinterOperators operators({0}, {}, "", clock, [&](uid_t, const std::string&) {
        ++looks;
        return true;
    });
    EXPECT_FALSE(operators.MayOwn(1000));
    EXPECT_EQ(looks, 0);
    // A group the system does not have.
    EXPECT_FALSE(PrinterOperators::SystemMembership(0, "no-such-group-anywhere"));
}

}  // namespace
}  // namespace brisquel::monitor
