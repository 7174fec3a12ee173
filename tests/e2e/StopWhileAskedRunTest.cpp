// Stop confirmed while a question of disc 2's pick stands, through the job manager on the
// virtual unit, in burn-and-print, burn-only and print-only jobs of three: "Unit is empty!" (one blank;
// blanks put in after the Stop, before Continue) and a unit error of that pick. Continue after
// a Stop takes no blank and starts no burn, and disc 1, burned before, is finished as after
// any Stop: printed (but burn only) and in the output basket, nothing on the eject ramp, and
// the row says "Stopped" with its counts. The Stop prompt's Cancel keeps "Canceled".
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/ChildProcess.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/OneUnitRun.h"

namespace brisquel::test::stopwhileasked {
namespace {

constexpr int kQuantity = 3;
constexpr const char* kEmptyQuestion = "Unit is empty!  Insert media to continue.";

enum class Kind { BurnAndPrint, BurnOnly, PrintOnly };

struct AskedCase {
    const char* name;
    Kind kind;
    int blanks;         // in the left basket at GO
    const char* fault;  // armed once disc 1 is in the burner (nullptr: none): disc 2's pick's
    int putIn;          // blanks put into the left basket after the Stop, before Continue
    bool cancel;        // the Stop prompt's Cancel after the Stop
};

void PrintTo(const AskedCase& c, std::ostream* os) {
    *os << c.name;
}

// Disc 2's pick: the swap that takes disc 1 out to the printer tray and a blank into the
// burner (36) in a burn-and-print job, the pick held by the arm (6) in a burn-only one.
const AskedCase kCases[] = {
    {"BurnAndPrintUnitIsEmpty", Kind::BurnAndPrint, 1, nullptr, kQuantity, false},
    {"BurnOnlyUnitIsEmpty", Kind::BurnOnly, 1, nullptr, kQuantity, false},
    {"PrintOnlyUnitIsEmpty", Kind::PrintOnly, 1, nullptr, kQuantity, false},
    {"BurnAndPrintUnitError", Kind::BurnAndPrint, kQuantity, "fault unit-error 36", 0, false},
    {"BurnOnlyUnitError", Kind::BurnOnly, kQuantity, "fault unit-error 6", 0, false},
    {"BurnAndPrintUnitIsEmptyStopCancelled", Kind::BurnAndPrint, 1, nullptr, kQuantity, true},
};

class StopWhileAsked : public OneUnitRun, public ::testing::WithParamInterface<AskedCase> {};

TEST_P(StopWhileAsked, ContinueAfterTheStopFinishesTheBurnedDiscAndTakesNoBlank) {
    const AskedCase& c = GetParam();
    StartUnit("", c.blanks);
    const auto queue = work_ / "asked.vkq";
    std::vector<std::string> job = {"--print-only"};
    if (c.kind != Kind::PrintOnly) job = {"--burn", MakeDataProject(work_, 12, "ASKED").string()};
    if (c.kind != Kind::BurnOnly) job.insert(job.end(), {"--label", label_.string()});
    job.insert(job.end(), {"--quantity", std::to_string(kQuantity), queue.string()});
    int status = -1;
    RunProgram(Bin() / "mkqueue", job, &status);
    ASSERT_EQ(status, 0);

    // The fault waits for the next pick of its kind: armed once disc 1 (the top blank) is in
    // the burner, that is disc 2's.
    std::string armReply = "{\"ok\":true}";
    std::thread arm;
    if (c.fault) {
        arm = std::thread([&] {
            if (!UnitStateHolds(*rig_, 0, "\"burner\":[" + std::to_string(c.blanks) + "]")) {
                armReply = "disc 1 never reached the burner";
                return;
            }
            armReply = rig_->UnitRequest(0, c.fault);
        });
    }

    // The user presses Stop once the question shows, and answers it only after the Stop was
    // confirmed (and the blanks put in).
    const auto stop = work_ / "stop";
    const auto answered = work_ / "answered";
    std::vector<std::string> args = {"--queue",         "1",           queue.string(),
                                     "--stop-when",     stop.string(), "--continue-attention-when",
                                     answered.string(), "--timeout",   "300"};
    if (c.cancel) args.push_back("--stop-cancel");
    process::ChildProcess drive;
    ASSERT_TRUE(drive.Start({Bin() / "trundlebay-drive", args, {}}));
    std::vector<std::string> lines;
    std::string atStop;
    std::string putInReply = "{\"ok\":true}";
    const process::Result result = drive.Wait([&](std::string_view line) {
        lines.emplace_back(line);
        if (line.starts_with("attention-shown=") && !std::filesystem::exists(stop))
            std::ofstream(stop) << "stop";
        if (line.starts_with("stop=")) {
            atStop = rig_->UnitRequest(0, "state");
            if (c.putIn > 0) putInReply = rig_->UnitRequest(0, "load left " + std::to_string(c.putIn));
            std::ofstream(answered) << "continue";
        }
    });
    if (arm.joinable()) arm.join();
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    SCOPED_TRACE(all);
    ASSERT_EQ(result.outcome, process::Outcome::Exited);
    EXPECT_EQ(armReply, "{\"ok\":true}");
    EXPECT_EQ(putInReply, "{\"ok\":true}");
    ASSERT_FALSE(atStop.empty()) << "Stop was never pressed while the question stood";

    std::vector<std::string> shown;
    for (const std::string& line : lines)
        if (line.starts_with("attention-shown=")) shown.push_back(line);
    ASSERT_FALSE(shown.empty());
    if (!c.fault) {
        EXPECT_EQ(shown[0], std::string("attention-shown=1: ") + kEmptyQuestion);
    }
    const std::string row = DriveRun{0, lines}.Status("1.1");
    const std::string state = rig_->UnitRequest(0, "state");
    SCOPED_TRACE(state);
    if (c.fault) {
        EXPECT_NE(state.find("\"fired\":true"), std::string::npos) << "the fault never met its pick";
    }
    EXPECT_NE(state.find("\"errors\":[]"), std::string::npos);
    // No blank left the basket after the Stop: those there then and those put in are there.
    int leftAtStop = 0;
    for (const UnitDisc& disc : DiscsOfState(atStop)) leftAtStop += disc.place == "left" ? 1 : 0;
    const auto [output, left] = Baskets();
    EXPECT_EQ(left, leftAtStop + c.putIn) << "a blank was taken after Stop";
    if (c.cancel) {
        EXPECT_EQ(row, "Canceled");
        return;
    }

    EXPECT_TRUE(row.starts_with("Stopped: 1 of 3 made, 0 failed")) << row;
    EXPECT_TRUE(Logged("Stopped: 1 disc made (to the output basket)"));
    // Disc 1, made before the Stop, is finished: printed in a printing job, in the output
    // basket; nothing else left the basket, and nothing lies on the eject ramp.
    ASSERT_EQ(output.size(), 1u);
    EXPECT_EQ(output[0].mediumBytes > 0, c.kind != Kind::PrintOnly) << "disc 1's burn";
    EXPECT_EQ(output[0].picture.empty(), c.kind == Kind::BurnOnly) << "disc 1's label";
    EXPECT_EQ(left, c.blanks - 1 + c.putIn);
    for (const UnitDisc& disc : Discs())
        EXPECT_TRUE(disc.place == "left" || disc.place == "output")
            << "disc " << disc.id << " in " << disc.place;
}

INSTANTIATE_TEST_SUITE_P(Questions, StopWhileAsked, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<AskedCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace brisquel::test::stopwhileasked
