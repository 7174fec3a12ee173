// Stop pressed during a burn-and-print run whose robot moves take 6 s, as a real unit's do:
// during the swap that takes the first burned disc out, and while the first disc is in the
// closed burner. After Stop no disc leaves a basket (but for the blank of the swap under
// way), and what the robot does is the move under way, the clearing of the unit (each move
// carries a disc to the eject ramp) and one move that carries none (the reset's end of run).
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/process/ChildProcess.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/VirtualUnitRig.h"
#include "tests/support/TempRoot.h"

namespace brisquel::test::stopclears {
namespace {

std::filesystem::path Bin() {
    return BuildDir() / "bin";
}

// The robot's ended actions as the unit's state lists them.
struct EndedAction {
    long n = 0;
    int action = 0;
    int moved = 0;
};

long NumberAfter(const std::string& text, const std::string& key, std::size_t from = 0) {
    const std::size_t at = text.find(key, from);
    return at == std::string::npos ? -1 : std::stol(text.substr(at + key.size()));
}

std::vector<EndedAction> EndedActions(const std::string& state) {
    std::vector<EndedAction> actions;
    std::size_t at = state.find("\"actions\":[");
    while (at != std::string::npos) {
        at = state.find("{\"n\":", at);
        const std::size_t end = state.find("\"errors\":");
        if (at == std::string::npos || at > end) break;
        actions.push_back({NumberAfter(state, "{\"n\":", at),
                           static_cast<int>(NumberAfter(state, "\"action\":", at)),
                           static_cast<int>(NumberAfter(state, "\"moved\":", at))});
        ++at;
    }
    return actions;
}

bool TakesABlank(int action) {
    for (int blank : {3, 5, 6, 7, 9, 10, 11, 12, 36, 37})
        if (action == blank) return true;
    return false;
}

int Count(const std::vector<UnitDisc>& discs, const std::string& place) {
    return static_cast<int>(
        std::count_if(discs.begin(), discs.end(), [&](const UnitDisc& d) { return d.place == place; }));
}

// Waits up to a minute for the robot to be moving (its status busy).
bool RobotMoving(const VirtualUnitRig& rig) {
    for (int i = 0; i < 600; ++i) {
        if ((NumberAfter(rig.UnitRequest(0, "state"), "\"status\":") & 0x80) != 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

struct StopCase {
    const char* name;
    bool duringSwap;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class StopClearsTheUnit : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopClearsTheUnit, NoDiscLeavesABasketAndOnlyTheClearingMovesFollow) {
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
    options.blanks = 3;
    options.actionMs = 6000;
    VirtualUnitRig rig(options);
    ASSERT_TRUE(rig.Start()) << rig.Error();
    const auto queue = work / "stop.vkq";
    RunProgram(Bin() / "mkqueue",
               {"--burn", MakeDataProject(work, 12, "STOPPED").string(), "--label", label.string(),
                "--quantity", "2", queue.string()},
               &status);
    ASSERT_EQ(status, 0);

    const auto stop = work / "stop";
    process::ChildProcess drive;
    ASSERT_TRUE(
        drive.Start({Bin() / "trundlebay-drive",
                     {"--queue", "1", queue.string(), "--stop-when", stop.string(), "--timeout", "300"},
                     {}}));
    // The first disc (3, the top blank) burned: the swap that takes it out is under way; or it
    // lies in the closed burner, burning, before that swap.
    bool ready = UnitStateHolds(rig, 0, "\"burner\":[3]") && UnitStateHolds(rig, 0, "\"tray\":\"closed\"");
    if (GetParam().duringSwap)
        ready = ready && UnitStateHolds(rig, 0, "\"tray\":\"open\"") && RobotMoving(rig);
    std::string atStop;
    std::chrono::steady_clock::time_point stoppedAt;
    std::vector<std::string> lines;
    std::ofstream(stop) << "stop";
    const process::Result result = drive.Wait([&](std::string_view line) {
        lines.emplace_back(line);
        if (line.starts_with("stop=")) {
            atStop = rig.UnitRequest(0, "state");
            stoppedAt = std::chrono::steady_clock::now();
        }
    });
    const auto endedAt = std::chrono::steady_clock::now();
    std::string all;
    for (const auto& line : lines) all += line + "\n";
    SCOPED_TRACE(all);
    ASSERT_TRUE(ready) << rig.UnitRequest(0, "state");
    ASSERT_EQ(result.outcome, process::Outcome::Exited);
    ASSERT_FALSE(atStop.empty());
    const std::string end = rig.UnitRequest(0, "state");
    SCOPED_TRACE(atStop + "\n" + end);

    const long endedBeforeStop = NumberAfter(atStop, "\"actionsEnded\":");
    const bool moving = (NumberAfter(atStop, "\"status\":") & 0x80) != 0;
    std::vector<EndedAction> after;
    for (const EndedAction& a : EndedActions(end))
        if (a.n > endedBeforeStop) after.push_back(a);
    ASSERT_FALSE(after.empty());
    // The move under way ends as it would; nothing after it takes a blank, and all but one
    // carry a disc out of the unit.
    const bool underWayTookABlank = moving && TakesABlank(after.front().action);
    if (moving) after.erase(after.begin());
    int empty = 0;
    std::string figures;
    for (const EndedAction& a : after) {
        EXPECT_FALSE(TakesABlank(a.action)) << "action " << a.action << " after Stop";
        if (a.moved == 0) ++empty;
        figures += std::to_string(a.action) + "(" + std::to_string(a.moved) + ") ";
    }
    EXPECT_EQ(empty, 1) << figures;
    const auto discsAtStop = DiscsOfState(atStop);
    const auto discsAtEnd = DiscsOfState(end);
    EXPECT_EQ(Count(discsAtEnd, "left"), Count(discsAtStop, "left") - (underWayTookABlank ? 1 : 0));
    for (const char* place : {"arm", "printer", "burner"}) EXPECT_EQ(Count(discsAtEnd, place), 0) << place;
    EXPECT_NE(end.find("\"errors\":[]"), std::string::npos);
    const auto seconds = std::chrono::duration<double>(endedAt - stoppedAt).count();
    std::printf("stop %s: %.1f s from Stop to the end; moves after the one under way (%s): %s\n",
                GetParam().name, seconds, moving ? "moving" : "idle", figures.c_str());
}

INSTANTIATE_TEST_SUITE_P(Moments, StopClearsTheUnit,
                         ::testing::Values(StopCase{"DuringTheSwap", true}, StopCase{"DuringTheBurn", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brisquel::test::stopclears
