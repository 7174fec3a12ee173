// A question on disc 2's pick that stands while a source is rewritten in place, through the job
// manager on the virtual unit: the pick that found its basket empty ("Unit is empty!", blanks
// put in before Continue, after which the robot picks again on its own), and a pick that ended
// in a unit error (Continue, after which the unit is read and the pick sent again). Either
// way the blank passes the gate after the answer: none goes into the burner after the change,
// the row names the file, and the one disc made is in the output basket, printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/process/ChildProcess.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/OneSourceJobs.h"
#include "tests/e2e/OneUnitRun.h"
#include "tests/support/InPlaceRewrite.h"

namespace brisquel::test::gateafterquestion {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStopped = "Stopped: Failed to read files.";
constexpr int kQuantity = 3;

struct QuestionCase {
    const char* name;
    int blanks;         // in the left basket at GO
    const char* fault;  // armed before GO (nullptr: none)
    const char* asked;  // the question's text (nullptr: any)
    int putIn;          // blanks put into the left basket while the question stands
};

void PrintTo(const QuestionCase& c, std::ostream* os) {
    *os << c.name;
}

// Disc 2's pick is the swap that takes disc 1 out to the printer tray and a blank into the
// burner (action 36).
const QuestionCase kCases[] = {
    {"UnitIsEmpty", 1, nullptr, "Unit is empty!  Insert media to continue.", kQuantity},
    {"UnitErrorOnThePick", kQuantity, "fault unit-error 36", nullptr, 0},
};

class GateAfterQuestion : public OneUnitRun, public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(GateAfterQuestion, NoBlankGoesIntoTheBurnerAfterTheChange) {
    const QuestionCase& c = GetParam();
    StartUnit("", c.blanks);
    if (c.fault) {
        ASSERT_EQ(rig_->UnitRequest(0, c.fault), "{\"ok\":true}");
    }
    fs::path source;
    std::vector<std::string> job = PayloadDataJob(work_, source);
    const std::string original = ReadText(source);
    const auto queue = work_ / "queue.vkq";
    job.insert(job.end(),
               {"--quantity", std::to_string(kQuantity), "--label", label_.string(), queue.string()});
    int status = -1;
    RunProgram(Bin() / "mkqueue", job, &status);
    ASSERT_EQ(status, 0);

    // The user answers only once the source was rewritten and the blanks put in.
    const auto answered = work_ / "answered";
    process::ChildProcess drive;
    ASSERT_TRUE(drive.Start(
        {Bin() / "trundlebay-drive",
         {"--queue", "1", queue.string(), "--continue-attention-when", answered.string(), "--timeout", "300"},
         {}}));
    std::vector<std::string> lines;
    std::vector<UnitDisc> atChange;
    std::string putInReply = "{\"ok\":true}";
    const process::Result result = drive.Wait([&](std::string_view line) {
        lines.emplace_back(line);
        if (!line.starts_with("attention-shown=") || !atChange.empty()) return;
        // The question stands: disc 1 is burned, disc 2's pick waits for the answer.
        atChange = Discs();
        std::string bytes = original.substr(1024 * 1024, 64 * 1024);
        for (char& b : bytes) b = static_cast<char>(b ^ 0x55);
        EXPECT_TRUE(RewriteInPlace(source, 1024 * 1024, bytes));
        if (c.putIn > 0) putInReply = rig_->UnitRequest(0, "load left " + std::to_string(c.putIn));
        std::ofstream(answered) << "continue";
    });
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    SCOPED_TRACE(all);
    ASSERT_EQ(result.outcome, process::Outcome::Exited);
    EXPECT_EQ(result.exitCode, 1);  // the row stopped
    EXPECT_EQ(putInReply, "{\"ok\":true}");
    ASSERT_FALSE(atChange.empty()) << "no question came";

    std::vector<std::string> shown;
    std::string row;
    for (const std::string& line : lines) {
        if (line.starts_with("attention-shown=")) shown.push_back(line);
        if (line.starts_with("row=1.1:")) row = line.substr(line.rfind(" | ") + 3);
    }
    ASSERT_EQ(shown.size(), 1u);
    if (c.asked) {
        EXPECT_EQ(shown[0], std::string("attention-shown=1: ") + c.asked);
    }
    EXPECT_TRUE(row.starts_with(kStopped)) << row;
    EXPECT_NE(row.find(source.string()), std::string::npos) << row;
    EXPECT_FALSE(Logged("changed while it was burned")) << "a disc was burned after the change";

    const std::string state = rig_->UnitRequest(0, "state");
    SCOPED_TRACE(state);
    if (c.fault) {
        EXPECT_NE(state.find("\"fired\":true"), std::string::npos) << "the fault never met its pick";
    }
    EXPECT_NE(state.find("\"errors\":[]"), std::string::npos);
    // Disc 1 was made and printed; every blank, those at the change and those put in, is still
    // in the basket: none went into the burner, nor out to the eject ramp.
    const auto [output, left] = Baskets();
    ASSERT_EQ(output.size(), 1u);
    EXPECT_GT(output[0].mediumBytes, 0);
    EXPECT_FALSE(output[0].picture.empty()) << "disc 1 is not printed";
    EXPECT_EQ(left, c.blanks - 1 + c.putIn);
    for (const UnitDisc& disc : Discs())
        EXPECT_TRUE(disc.place == "left" || disc.place == "output")
            << "disc " << disc.id << " in " << disc.place;
    for (const UnitDisc& before : atChange) {
        if (before.place != "left") continue;
        for (const UnitDisc& now : Discs()) {
            if (now.id == before.id) {
                EXPECT_EQ(now.place, "left") << "disc " << now.id;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Questions, GateAfterQuestion, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<QuestionCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace brisquel::test::gateafterquestion
