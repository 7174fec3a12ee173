// A unit error during the reset that opens every GO run is asked like any other unit error,
// through the job manager on the virtual unit: answered Continue, the run goes on and makes
// its disc; answered Cancel, the run ends at the reset with its message, and no blank leaves
// the basket, so nothing is burned.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/e2e/OneUnitRun.h"

namespace brisquel::test::goreset {
namespace {

struct AnswerCase {
    const char* name;
    const char* answer;  // the driver's option
    bool completes;
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class GoResetError : public OneUnitRun, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(GoResetError, IsAskedAndTheRunFollowsTheAnswer) {
    const AnswerCase& c = GetParam();
    StartUnit("", 2);
    // The run's first move is the reset's end of run.
    ASSERT_EQ(rig_->UnitRequest(0, "fault unit-error 22"), "{\"ok\":true}");
    const auto queue = work_ / "reset.vkq";
    int status = -1;
    RunProgram(
        Bin() / "mkqueue",
        {"--burn", MakeDataProject(work_, 4, "RESET_ERROR").string(), "--quantity", "1", queue.string()},
        &status);
    ASSERT_EQ(status, 0);
    const DriveRun run =
        DriveJobManager(Bin(), work_, {"--queue", "1", queue.string(), c.answer, "--timeout", "300"});
    const std::string all = ReadText(work_ / "drive.txt");
    const std::string state = rig_->UnitRequest(0, "state");
    SCOPED_TRACE(all);
    SCOPED_TRACE(state);
    EXPECT_NE(state.find("{\"fault\":\"unit-error\",\"value\":22,\"fired\":true}"), std::string::npos);
    // One question, with the buttons of any other unit error, answered.
    const std::vector<std::string> asked = run.Starting("attention=");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("Unit Error!"), std::string::npos);
    EXPECT_EQ(run.Starting("error="), std::vector<std::string>{});
    const std::vector<std::string> messages = run.Starting("message=");
    const bool unableToReset = std::any_of(messages.begin(), messages.end(), [](const std::string& line) {
        return line.find("Unable to reset unit!") != std::string::npos;
    });
    int output = 0, left = 0, burned = 0;
    for (const UnitDisc& disc : Discs()) {
        output += disc.place == "output" ? 1 : 0;
        left += disc.place == "left" ? 1 : 0;
        burned += disc.mediumBytes > 0 ? 1 : 0;
    }
    if (c.completes) {
        EXPECT_EQ(run.Status("1.1"), "Finished");
        EXPECT_FALSE(unableToReset);
        EXPECT_EQ(output, 1);
        EXPECT_EQ(burned, 1);
        EXPECT_EQ(left, 1);
    } else {
        EXPECT_TRUE(unableToReset);
        EXPECT_NE(run.Status("1.1").rfind("Finished", 0), 0u);
        EXPECT_EQ(output, 0);
        EXPECT_EQ(burned, 0);
        EXPECT_EQ(left, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, GoResetError,
                         ::testing::Values(AnswerCase{"Continue", "--continue-attention", true},
                                           AnswerCase{"Cancel", "--cancel-attention", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brisquel::test::goreset
