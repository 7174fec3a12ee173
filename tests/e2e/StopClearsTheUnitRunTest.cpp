// Stop pressed during a run whose robot moves take 6 s, as a real unit's do (and 3 s, so that
// the move under way ends before the run gives up waiting for it), for each job kind
// and at each moment where a disc is on its way: burn and print during the swap that takes the
// first burned disc out and the next blank in, while the first disc burns, and while it is
// printed; burn only and print only as the second disc's pick begins, and print only while
// the first disc is printed (its label held at the printer). After Stop no blank is
// burned or printed (the disc under way when Stop came is at most finished, never a blank that
// only reached the burner or the printer by then), nothing new leaves a basket but for the
// move under way, the unit ends cleared with no label held at the printer or waiting at the
// spooler, and the time from Stop to the end of the run is printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

// Waits up to a minute for the robot to be moving (its status busy).
bool RobotMoving(const VirtualUnitRig& rig) {
    for (int i = 0; i < 600; ++i) {
        if ((NumberAfter(rig.UnitRequest(0, "state"), "\"status\":") & 0x80) != 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

enum class Kind { BurnAndPrint, BurnOnly, PrintOnly };
enum class Moment { Swap, Burn, Print, PrintOnlyPrint, SecondPick };

struct StopCase {
    const char* name;
    Kind kind;
    Moment moment;
    // 6 s as a real unit's moves take; 3 s lets the move under way end before a run that is
    // told to end gives up waiting for it, so the run itself meets the disc it brought.
    unsigned actionMs = 6000;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

// Waits for the moment of the case: true once the unit is there.
bool AtTheMoment(const VirtualUnitRig& rig, Moment moment) {
    switch (moment) {
        // The first disc (3, the top blank) burned: the swap that takes it out, and the next
        // blank in, is under way.
        case Moment::Swap:
            return UnitStateHolds(rig, 0, "\"burner\":[3]") &&
                   UnitStateHolds(rig, 0, "\"tray\":\"closed\"") &&
                   UnitStateHolds(rig, 0, "\"tray\":\"open\"") && RobotMoving(rig);
        // The first disc lies in the closed burner, burning.
        case Moment::Burn:
            return UnitStateHolds(rig, 0, "\"burner\":[3]") && UnitStateHolds(rig, 0, "\"tray\":\"closed\"");
        // The first disc is on the printer tray and the robot moves: its print (the next blank
        // burns meanwhile).
        case Moment::Print:
            return UnitStateHolds(rig, 0, "\"printer\":[3]") && UnitStateHolds(rig, 0, "\"burner\":[2]") &&
                   RobotMoving(rig);
        // Print only: the first disc is on the printer tray, its label held at the printer,
        // and the robot moves: its print and carry to the output basket.
        case Moment::PrintOnlyPrint:
            return UnitStateHolds(rig, 0, "\"printer\":[3]") && RobotMoving(rig);
        // The first disc is done and in the output basket; the second one's pick begins.
        case Moment::SecondPick:
            return UnitStateHolds(rig, 0, "\"output\":[3]") && RobotMoving(rig);
    }
    return false;
}

class StopClearsTheUnit : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopClearsTheUnit, NoBlankIsBurnedOrPrintedAfterStop) {
    const StopCase& c = GetParam();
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
    options.actionMs = c.actionMs;
    VirtualUnitRig rig(options);
    ASSERT_TRUE(rig.Start()) << rig.Error();
    const auto queue = work / "stop.vkq";
    std::vector<std::string> job;
    if (c.kind == Kind::PrintOnly) {
        job = {"--print-only", "--label", label.string()};
    } else {
        job = {"--burn", MakeDataProject(work, 12, "STOPPED").string()};
        if (c.kind == Kind::BurnAndPrint) job.insert(job.end(), {"--label", label.string()});
    }
    job.insert(job.end(), {"--quantity", "2", queue.string()});
    RunProgram(Bin() / "mkqueue", job, &status);
    ASSERT_EQ(status, 0);

    const auto stop = work / "stop";
    process::ChildProcess drive;
    ASSERT_TRUE(
        drive.Start({Bin() / "trundlebay-drive",
                     {"--queue", "1", queue.string(), "--stop-when", stop.string(), "--timeout", "300"},
                     {}}));
    const bool ready = AtTheMoment(rig, c.moment);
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

    // The move under way ends as it would; nothing after it takes a blank from a basket.
    const long endedBeforeStop = NumberAfter(atStop, "\"actionsEnded\":");
    const bool moving = (NumberAfter(atStop, "\"status\":") & 0x80) != 0;
    std::vector<EndedAction> after;
    for (const EndedAction& a : EndedActions(end))
        if (a.n > endedBeforeStop) after.push_back(a);
    ASSERT_FALSE(after.empty());
    const bool underWayTookABlank = moving && TakesABlank(after.front().action);
    if (moving) after.erase(after.begin());
    std::string figures;
    for (const EndedAction& a : after) {
        EXPECT_FALSE(TakesABlank(a.action)) << "action " << a.action << " after Stop";
        figures += std::to_string(a.action) + "(" + std::to_string(a.moved) + ") ";
    }

    // A disc that was still a blank when Stop came (not yet in the burner, or not yet on the
    // printer tray of a print-only run) stays one: unburned and unprinted, wherever it went.
    const auto discsAtStop = DiscsOfState(atStop);
    const auto discsAtEnd = DiscsOfState(end);
    const auto left = [](const std::vector<UnitDisc>& discs) {
        return std::count_if(discs.begin(), discs.end(), [](const UnitDisc& d) { return d.place == "left"; });
    };
    EXPECT_EQ(left(discsAtEnd), left(discsAtStop) - (underWayTookABlank ? 1 : 0));
    const char* workPlace = c.kind == Kind::PrintOnly ? "printer" : "burner";
    for (const UnitDisc& before : discsAtStop) {
        const bool blank = before.mediumBytes == 0 && before.picture.empty() && before.place != workPlace;
        if (!blank) continue;
        for (const UnitDisc& now : discsAtEnd) {
            if (now.id != before.id) continue;
            EXPECT_EQ(now.mediumBytes, 0) << "disc " << now.id << " was burned after Stop";
            EXPECT_TRUE(now.picture.empty()) << "disc " << now.id << " was printed after Stop";
        }
    }
    for (const UnitDisc& disc : discsAtEnd)
        for (const char* place : {"arm", "printer", "burner"})
            EXPECT_NE(disc.place, place) << "disc " << disc.id;
    EXPECT_NE(end.find("\"errors\":[]"), std::string::npos);
    // No label is left for a later disc: every label job has ended at the spooler, and the
    // printer holds none then either.
    for (const ipp_jstate_t state : EndedJobStates(rig.CupsServer(), rig.Queue()))
        EXPECT_GE(state, IPP_JSTATE_STOPPED) << "a label job has not ended";
    EXPECT_EQ(NumberAfter(rig.UnitRequest(0, "state"), "\"jobsHeld\":"), 0) << "the printer holds a print";

    // A failure shows the end of the device library's event log, which says why the run and
    // the reset after it ended the way they did.
    if (HasFailure()) {
        const auto log = EventLogLines(root / "machine");
        for (std::size_t i = log.size() > 40 ? log.size() - 40 : 0; i < log.size(); ++i)
            std::fprintf(stderr, "event log: %s\n", log[i].c_str());
    }
    const auto seconds = std::chrono::duration<double>(endedAt - stoppedAt).count();
    std::printf("stop %s: %.1f s from Stop to the end; moves after the one under way (%s): %s\n", c.name,
                seconds, moving ? "moving" : "idle", figures.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    KindsAndMoments, StopClearsTheUnit,
    ::testing::Values(
        StopCase{"BurnAndPrintDuringTheSwap", Kind::BurnAndPrint, Moment::Swap},
        StopCase{"BurnAndPrintDuringTheBurn", Kind::BurnAndPrint, Moment::Burn},
        StopCase{"BurnAndPrintDuringThePrint", Kind::BurnAndPrint, Moment::Print},
        StopCase{"BurnOnlyAtTheSecondPick", Kind::BurnOnly, Moment::SecondPick},
        StopCase{"PrintOnlyAtTheSecondPick", Kind::PrintOnly, Moment::SecondPick},
        StopCase{"PrintOnlyDuringThePrint", Kind::PrintOnly, Moment::PrintOnlyPrint},
        StopCase{"BurnAndPrintDuringTheSwapOfThreeSeconds", Kind::BurnAndPrint, Moment::Swap, 3000},
        StopCase{"BurnOnlyAtTheSecondPickOfThreeSeconds", Kind::BurnOnly, Moment::SecondPick, 3000},
        StopCase{"PrintOnlyAtTheSecondPickOfThreeSeconds", Kind::PrintOnly, Moment::SecondPick, 3000},
        StopCase{"PrintOnlyDuringThePrintOfThreeSeconds", Kind::PrintOnly, Moment::PrintOnlyPrint, 3000}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brisquel::test::stopclears
