// The GO path as a user runs it, through the job manager on the virtual unit, with no fault
// injected: a burn-only run of three discs and a DVD-video run of two each finish, with every
// disc burned once and in the output basket, and nothing canceled that nobody stopped. On a
// machine whose every core is busy with other work the robot's answers and the library's
// reads come late; the runs must not read that as a lost unit (run this with every core
// loaded and --gtest_repeat to see it).
#include <gtest/gtest.h>

#include "tests/e2e/OneUnitRun.h"
#include "tests/e2e/VideoTsFolder.h"

namespace brisquel::test::gopath {
namespace {

struct KindCase {
    const char* name;
    bool dvdVideo;
    int quantity;
};

void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}

class GoPath : public OneUnitRun, public ::testing::WithParamInterface<KindCase> {};

TEST_P(GoPath, FinishesEveryDiscAndCancelsNothing) {
    const KindCase& c = GetParam();
    StartUnit("", c.quantity + 1);
    std::vector<std::string> args;
    if (c.dvdVideo) {
        args = {"--dvd-video",    MakeVideoTsFolder(work_ / "movie", 100).string(),
                "--volume-label", "MOVIE",
                "--label",        label_.string()};
    } else {
        args = {"--burn", MakeDataProject(work_, 8, "GO_PATH").string()};
    }
    const auto queue = work_ / "go.vkq";
    args.insert(args.end(), {"--quantity", std::to_string(c.quantity), queue.string()});
    int status = -1;
    RunProgram(Bin() / "mkqueue", args, &status);
    ASSERT_EQ(status, 0);
    const DriveRun run = DriveJobManager(
        Bin(), work_, {"--queue", "1", queue.string(), "--continue-attention", "--timeout", "600"});
    const std::string all = ReadText(work_ / "drive.txt");
    std::string log;
    for (const auto& line : EventLogLines(machine_)) log += line + "\n";
    const std::string state = rig_->UnitRequest(0, "state");
    SCOPED_TRACE(all + log + state);
    EXPECT_EQ(run.Status("1.1"), "Finished");
    EXPECT_EQ(run.Starting("error="), std::vector<std::string>{});
    EXPECT_EQ(run.Starting("attention="), std::vector<std::string>{});
    EXPECT_EQ(log.find(" failed"), std::string::npos);
    int output = 0;
    for (const UnitDisc& disc : Discs()) {
        if (disc.place == "left") continue;
        EXPECT_EQ(disc.place, "output") << "disc " << disc.id;
        EXPECT_GT(disc.mediumBytes, 0) << "disc " << disc.id;
        ++output;
    }
    EXPECT_EQ(output, c.quantity);
}

INSTANTIATE_TEST_SUITE_P(Kinds, GoPath,
                         ::testing::Values(KindCase{"BurnOnlyOfThree", false, 3},
                                           KindCase{"DvdVideoOfTwo", true, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brisquel::test::gopath
