// Stalls through the job manager on the virtual unit, with the run's no-progress limit
// shortened to seconds (a variable that exists for tests only): a robot move held long past it
// and a burner tray that does not move because its drive hangs are asked about, naming what
// the run waits for, while the unit only ticks. Continue waits on and the run makes its disc;
// Cancel ends the run with nothing burned and the event log saying why. A unit that hangs as
// the job manager starts is waited for: no firmware box, and then it runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "tests/e2e/OneUnitRun.h"

namespace brisquel::test::stall {
namespace {

// The device library's test-only limit of a wait without progress (seconds).
constexpr const char* kLimitVariable = "BRISQUEL_TEST_NO_PROGRESS_SECONDS";
constexpr const char* kLimitSeconds = "6";

bool AnyHas(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

class StallRun : public OneUnitRun {
protected:
    void SetUp() override { ::setenv(kLimitVariable, kLimitSeconds, 1); }
    void TearDown() override { ::unsetenv(kLimitVariable); }

    // A burn-only queue of `quantity` discs in the work folder.
    std::filesystem::path BurnQueue(int quantity = 1) {
        const auto queue = work_ / "stall.vkq";
        int status = -1;
        RunProgram(Bin() / "mkqueue",
                   {"--burn", MakeDataProject(work_, 4, "STALL").string(), "--quantity",
                    std::to_string(quantity), queue.string()},
                   &status);
        EXPECT_EQ(status, 0);
        return queue;
    }

    int Burned() const {
        int burned = 0;
        for (const UnitDisc& disc : Discs()) burned += disc.mediumBytes > 0 ? 1 : 0;
        return burned;
    }
};

struct StallCase {
    const char* name;
    const char* fault;   // the unit's fault, set before GO
    std::string waited;  // what the question names
    const char* answer;  // the driver's option
    int quantity;
    int burned;  // discs made
};

void PrintTo(const StallCase& c, std::ostream* os) {
    *os << c.name;
}

class StallQuestion : public StallRun, public ::testing::WithParamInterface<StallCase> {};

TEST_P(StallQuestion, IsAskedNamingWhatTheRunWaitsForAndTheRunFollowsTheAnswer) {
    const StallCase& c = GetParam();
    StartUnit("", 3);
    ASSERT_EQ(rig_->UnitRequest(0, c.fault), "{\"ok\":true}");
    const DriveRun run = DriveJobManager(
        Bin(), work_, {"--queue", "1", BurnQueue(c.quantity).string(), c.answer, "--timeout", "300"});
    SCOPED_TRACE(ReadText(work_ / "drive.txt"));
    SCOPED_TRACE(rig_->UnitRequest(0, "state"));
    const std::vector<std::string> asked = run.Starting("attention=");
    ASSERT_FALSE(asked.empty());
    // The first question is the stall's, in the unit's true words: no unit error.
    EXPECT_NE(asked[0].find("for " + c.waited), std::string::npos);
    EXPECT_FALSE(AnyHas(asked, "Unit Error!"));
    EXPECT_EQ(run.Starting("error="), std::vector<std::string>{});
    EXPECT_EQ(Burned(), c.burned);
    if (c.burned == c.quantity) {
        // Continue waits on (each further period asks again) until the unit moves on.
        EXPECT_EQ(run.Status("1.1"), "Finished");
        EXPECT_TRUE(Logged(std::string("The user chose to wait on for ") +
                           c.waited.substr(0, c.waited.find(" to "))));
    } else {
        EXPECT_NE(run.Status("1.1").rfind("Finished", 0), 0u);
        EXPECT_TRUE(Logged(std::string("The user cancelled the run that waited for ")));
    }
    // Every disc is still in the unit somewhere.
    EXPECT_EQ(Discs().size(), 3u);
}

// Burn only: the pick that holds the blank (6) held for 15 s; the drive hung for 20 s once the
// first burned disc is in the output basket (after 15), as the run closes the empty tray to
// see it before the second disc, so the tray does not move.
INSTANTIATE_TEST_SUITE_P(
    Stalls, StallQuestion,
    ::testing::Values(StallCase{"HeldMoveContinue", "fault hold 6 15", "the robot to finish its move",
                                "--continue-attention", 1, 1},
                      StallCase{"HeldMoveCancel", "fault hold 6 15", "the robot to finish its move",
                                "--cancel-attention", 1, 0},
                      StallCase{"StalledTrayContinue", "fault burner-stall-after 15 20",
                                "burner 1's tray to open or close", "--continue-attention", 2, 2},
                      StallCase{"StalledTrayCancel", "fault burner-stall-after 15 20",
                                "burner 1's tray to open or close", "--cancel-attention", 2, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The whole unit hangs for 40 s as the job manager starts: its version read goes unanswered,
// which is no firmware to update. The start waits for the unit and then runs the queue.
TEST_F(StallRun, AUnitStalledAsTheJobManagerStartsIsWaitedForWithNoFirmwareBox) {
    StartUnit("", 1);
    ASSERT_EQ(rig_->UnitRequest(0, "fault stall 40"), "{\"ok\":true}");
    const DriveRun run = DriveJobManager(
        Bin(), work_, {"--queue", "1", BurnQueue().string(), "--start-timeout", "240", "--timeout", "300"});
    SCOPED_TRACE(ReadText(work_ / "drive.txt"));
    const std::vector<std::string> messages = run.Starting("message=");
    EXPECT_FALSE(AnyHas(messages, "firmware"));
    EXPECT_FALSE(AnyHas(messages, "Version mismatch"));
    EXPECT_EQ(run.Starting("error="), std::vector<std::string>{});
    EXPECT_EQ(run.Status("1.1"), "Finished");
    EXPECT_EQ(Burned(), 1);
}

}  // namespace
}  // namespace brisquel::test::stall
