// A counted job that needs more blanks than the unit holds, through the job manager on the
// virtual unit: when the input basket runs empty the run asks for discs and waits; the user
// puts blanks into the basket and presses Continue, and the job goes on to its full count.
// In queue mode and in wizard mode (driven by trundlebay-drive, as a user would).
#include <gtest/gtest.h>

#include <fstream>

#include "platform/process/ChildProcess.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/VirtualUnitRig.h"
#include "tests/support/TempRoot.h"

namespace brisquel::test::emptybasket {
namespace {

constexpr unsigned kActionMs = 50;
// Each printed disc takes a few seconds (its label goes through the designer and the
// spooler): one more disc than blanks shows the question and the run after it.
constexpr int kBlanks = 3;
constexpr int kQuantity = 4;
constexpr const char* kEmptyQuestion = "Unit is empty!  Insert media to continue.";

std::filesystem::path Bin() {
    return BuildDir() / "bin";
}

struct ModeCase {
    const char* name;
    bool wizard;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

class EmptyBasketRun : public ::testing::TestWithParam<ModeCase> {};

TEST_P(EmptyBasketRun, AsksForDiscsAndFinishesTheCountAfterContinue) {
    TempRoot root;
    const auto work = root / "work";
    std::filesystem::create_directories(work);
    int status = -1;
    const auto label = work / "demo.qlb";
    RunProgram(Bin() / "mkdemolabel", {label.string()}, &status);
    ASSERT_EQ(status, 0);
    VirtualUnitRig::Options options;
    options.folder = root / "machine";
    options.buildBin = Bin();
    options.blanks = kBlanks;
    options.actionMs = kActionMs;
    VirtualUnitRig rig(options);
    ASSERT_TRUE(rig.Start()) << rig.Error();

    const auto queue = work / "print-only.vkq";
    RunProgram(
        Bin() / "mkqueue",
        {"--print-only", "--label", label.string(), "--quantity", std::to_string(kQuantity), queue.string()},
        &status);
    ASSERT_EQ(status, 0);

    // The user answers the question only after having loaded the basket.
    const auto loaded = work / "loaded";
    std::vector<std::string> args = {
        "--queue", "1", queue.string(), "--continue-attention-when", loaded.string(), "--timeout", "300"};
    if (GetParam().wizard) args.push_back("--wizard");
    process::ChildProcess drive;
    ASSERT_TRUE(drive.Start({Bin() / "trundlebay-drive", args, {}}));
    std::vector<std::string> lines;
    std::string loadReply;
    const process::Result result = drive.Wait([&](std::string_view line) {
        lines.emplace_back(line);
        if (line.starts_with("attention-shown=") && loadReply.empty()) {
            // The question stands: the run has printed every blank it had and waits.
            const std::vector<UnitDisc> discs = DiscsOfState(rig.UnitRequest(0, "state"));
            EXPECT_EQ(std::count_if(discs.begin(), discs.end(),
                                    [](const UnitDisc& d) { return d.place == "output"; }),
                      kBlanks);
            loadReply = rig.UnitRequest(0, "load left " + std::to_string(kQuantity - kBlanks));
            std::ofstream(loaded) << "loaded";
        }
    });
    std::string all;
    for (const auto& line : lines) all += line + "\n";
    SCOPED_TRACE(all);
    ASSERT_EQ(result.outcome, process::Outcome::Exited);
    EXPECT_EQ(loadReply, "{\"ok\":true}");

    std::vector<std::string> shown, answered;
    for (const auto& line : lines) {
        if (line.starts_with("attention-shown=")) shown.push_back(line);
        if (line.starts_with("attention=")) answered.push_back(line);
        EXPECT_FALSE(line.starts_with("error=")) << line;
    }
    EXPECT_EQ(shown, std::vector<std::string>{"attention-shown=1: " + std::string(kEmptyQuestion)});
    EXPECT_EQ(answered,
              std::vector<std::string>{"attention=1: " + std::string(kEmptyQuestion) + " -> Continue"});
    // Queue mode ends the row "Finished" (exit 0); wizard mode keeps it ticked and "Ready".
    const std::string row = GetParam().wizard ? "Ready" : "Finished";
    EXPECT_EQ(result.exitCode, GetParam().wizard ? 1 : 0);
    bool rowSeen = false;
    for (const auto& line : lines)
        if (line.starts_with("row=1.1:")) {
            rowSeen = true;
            EXPECT_EQ(line.substr(line.rfind(" | ") + 3), row);
        }
    EXPECT_TRUE(rowSeen);

    const std::string state = rig.UnitRequest(0, "state");
    SCOPED_TRACE(state);
    EXPECT_NE(state.find("\"errors\":[]"), std::string::npos);
    const std::vector<UnitDisc> discs = DiscsOfState(state);
    ASSERT_EQ(discs.size(), static_cast<std::size_t>(kQuantity));
    for (const UnitDisc& disc : discs) {
        EXPECT_EQ(disc.place, "output") << "disc " << disc.id;
        EXPECT_FALSE(disc.picture.empty()) << "disc " << disc.id << " is not printed";
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, EmptyBasketRun,
                         ::testing::Values(ModeCase{"queue", false}, ModeCase{"wizard", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brisquel::test::emptybasket
