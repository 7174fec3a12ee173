// Stop pressed during a run whose robot moves take 6 s, as a real unit's do (and 3 s, a quicker
// unit's), for each job kind and at each moment where a disc is on its way: burn and print
// during the swap that takes the first burned disc out and the next blank in, while the first
// disc burns, and while it is printed; burn only and print only as the second disc's pick
// begins, and print only while the first disc is printed (its label held at the printer).
// After Stop no blank is burned or printed (the disc under way when Stop came is at most
// finished, never a blank that only reached the burner or the printer by then), nothing new
// leaves a basket but for the move under way, every disc burned before Stop is finished (taken
// out, printed in a printing run, and in the output basket), the row says Stopped with its
// counts, the unit ends cleared with no label held at the printer or waiting at the spooler,
// and the time from Stop to the end of the run is printed.
//
// And Stop in burn-and-print jobs of three, on units of one and two burners, confirmed once
// disc 1's burn has ended and again while disc 2 burns: the same, with nothing on the eject
// ramp; the Stop prompt's Cancel ("kill active discs") at the same moments ends the run as
// "Canceled".
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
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
enum class Moment { Swap, Burn, Print, PrintOnlyPrint, SecondPick, FirstBurnEnded, SecondBurn };

struct StopCase {
    const char* name;
    Kind kind;
    Moment moment;
    // 6 s as a real unit's moves take; 3 s a quicker unit's.
    unsigned actionMs = 6000;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

// Burner 0's tray as the state gives it ("open" or "closed"); a second burner's is not it.
std::string FirstBurnerTray(const std::string& state) {
    const std::size_t burners = state.find("\"burners\":[");
    const std::size_t tray = burners == std::string::npos ? burners : state.find("\"tray\":\"", burners);
    return tray == std::string::npos ? "" : state.substr(tray + 8, state.find('"', tray + 8) - tray - 8);
}

// Waits up to kStateWait for the unit's state to meet `holds`.
bool StateComes(const VirtualUnitRig& rig, const std::function<bool(const std::string&)>& holds) {
    const auto until = std::chrono::steady_clock::now() + kStateWait;
    while (!holds(rig.UnitRequest(0, "state"))) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// Waits for the moment of the case: true once the unit is there.
bool AtTheMoment(const VirtualUnitRig& rig, Moment moment) {
    const auto inBurner = [&](const char* discs) {
        return UnitStateHolds(rig, 0, std::string("\"burner\":") + discs);
    };
    const auto tray = [&](const char* state) {
        return StateComes(rig, [&](const std::string& s) { return FirstBurnerTray(s) == state; });
    };
    switch (moment) {
        // The first disc (3, the top blank) burned: the swap that takes it out, and the next
        // blank in, is under way.
        case Moment::Swap:
            return inBurner("[3]") && tray("closed") && tray("open") && RobotMoving(rig);
        // The first disc lies in the closed burner, burning.
        case Moment::Burn:
            return inBurner("[3]") && tray("closed");
        // The first disc is on the printer tray and the robot moves: its print (the next blank
        // burns meanwhile).
        case Moment::Print:
            return UnitStateHolds(rig, 0, "\"printer\":[3]") && inBurner("[2]") && RobotMoving(rig);
        // Print only: the first disc is on the printer tray, its label held at the printer,
        // and the robot moves: its print and carry to the output basket.
        case Moment::PrintOnlyPrint:
            return UnitStateHolds(rig, 0, "\"printer\":[3]") && RobotMoving(rig);
        // The first disc is done and in the output basket; the second one's pick begins.
        case Moment::SecondPick:
            return UnitStateHolds(rig, 0, "\"output\":[3]") && RobotMoving(rig);
        // The first disc's burn has ended: burner 0's tray opens again for the move that takes
        // it out (the Stop comes before that move or during it).
        case Moment::FirstBurnEnded:
            return inBurner("[3]") && tray("closed") && tray("open");
        // The second disc (2) lies in the closed burner, burning; the first is printed meanwhile.
        case Moment::SecondBurn:
            return inBurner("[2]") && tray("closed");
    }
    return false;
}

// One run of a job of `quantity` on a fresh unit, Stop confirmed (and with `cancel` the Stop
// prompt's Cancel pressed) once the unit is at `moment`; the unit's state then and at the
// end, and what the drive said.
class StopRun {
protected:
    struct Ran {
        bool ready = false;
        std::string atStop, end;
        std::vector<std::string> lines;
        double seconds = 0;  // from Stop to the end of the run
        std::string Status() const { return DriveRun{0, lines}.Status("1.1"); }
        // The robot was moving as Stop came: its move ends as it would.
        bool Moving() const { return (NumberAfter(atStop, "\"status\":") & 0x80) != 0; }
        // The actions that ended after Stop, the move under way first when the robot moved.
        std::vector<EndedAction> EndedAfterStop() const {
            std::vector<EndedAction> after;
            for (const EndedAction& a : EndedActions(end))
                if (a.n > NumberAfter(atStop, "\"actionsEnded\":")) after.push_back(a);
            return after;
        }
        // The same but for the move under way.
        std::vector<EndedAction> After() const {
            std::vector<EndedAction> after = EndedAfterStop();
            if (Moving() && !after.empty()) after.erase(after.begin());
            return after;
        }
        bool UnderWayTookABlank() const {
            const std::vector<EndedAction> after = EndedAfterStop();
            return Moving() && !after.empty() && TakesABlank(after.front().action);
        }
    };

    Ran RunAndStop(Kind kind, Moment moment, unsigned actionMs, int quantity, int burners = 1,
                   bool cancel = false) {
        const auto work = root_ / "work";
        std::filesystem::create_directories(work);
        int status = -1;
        const auto label = work / "demo.qlb";
        RunProgram(Bin() / "mkdemolabel", {label.string()}, &status);
        EXPECT_EQ(status, 0);
        VirtualUnitRig::Options options;
        options.folder = root_ / "machine";
        options.buildBin = Bin();
        options.blanks = 3;
        options.burners = burners;
        options.actionMs = actionMs;
        rig_ = std::make_unique<VirtualUnitRig>(options);
        Ran ran;
        if (!rig_->Start()) {
            ADD_FAILURE() << rig_->Error();
            return ran;
        }
        const auto queue = work / "stop.vkq";
        std::vector<std::string> job;
        if (kind == Kind::PrintOnly) {
            job = {"--print-only", "--label", label.string()};
        } else {
            job = {"--burn", MakeDataProject(work, 12, "STOPPED").string()};
            if (kind == Kind::BurnAndPrint) job.insert(job.end(), {"--label", label.string()});
        }
        job.insert(job.end(), {"--quantity", std::to_string(quantity), queue.string()});
        RunProgram(Bin() / "mkqueue", job, &status);
        EXPECT_EQ(status, 0);

        const auto stop = work / "stop";
        std::vector<std::string> args = {"--queue",     "1",         queue.string(), "--stop-when",
                                         stop.string(), "--timeout", "300"};
        if (cancel) args.push_back("--stop-cancel");
        process::ChildProcess drive;
        if (!drive.Start({Bin() / "trundlebay-drive", args, {}})) {
            ADD_FAILURE() << "the drive did not start";
            return ran;
        }
        ran.ready = AtTheMoment(*rig_, moment);
        std::chrono::steady_clock::time_point stoppedAt;
        std::ofstream(stop) << "stop";
        const process::Result result = drive.Wait([&](std::string_view line) {
            ran.lines.emplace_back(line);
            if (line.starts_with("stop=")) {
                ran.atStop = rig_->UnitRequest(0, "state");
                stoppedAt = std::chrono::steady_clock::now();
            }
        });
        ran.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - stoppedAt).count();
        EXPECT_EQ(result.outcome, process::Outcome::Exited);
        ran.end = rig_->UnitRequest(0, "state");
        return ran;
    }

    // What holds after any Stop: nothing takes a blank after it but the move under way; a disc
    // that was still a blank then (not yet in the burner, or not yet on the printer tray of a
    // print-only run) stays one, unburned and unprinted, wherever it went; the unit is cleared,
    // with no unit error, no label job left at the spooler and no print held by the printer.
    void ExpectNothingNewAfterStop(const Ran& ran, Kind kind) {
        ASSERT_FALSE(ran.EndedAfterStop().empty());
        for (const EndedAction& a : ran.After())
            EXPECT_FALSE(TakesABlank(a.action)) << "action " << a.action << " after Stop";
        const auto discsAtStop = DiscsOfState(ran.atStop);
        const auto discsAtEnd = DiscsOfState(ran.end);
        const auto left = [](const std::vector<UnitDisc>& discs) {
            return std::count_if(discs.begin(), discs.end(),
                                 [](const UnitDisc& d) { return d.place == "left"; });
        };
        EXPECT_EQ(left(discsAtEnd), left(discsAtStop) - (ran.UnderWayTookABlank() ? 1 : 0));
        const char* workPlace = kind == Kind::PrintOnly ? "printer" : "burner";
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
        EXPECT_NE(ran.end.find("\"errors\":[]"), std::string::npos);
        for (const ipp_jstate_t state : EndedJobStates(rig_->CupsServer(), rig_->Queue()))
            EXPECT_GE(state, IPP_JSTATE_STOPPED) << "a label job has not ended";
        EXPECT_EQ(NumberAfter(rig_->UnitRequest(0, "state"), "\"jobsHeld\":"), 0)
            << "the printer holds a print";
    }

    // A Stop alone finishes the discs already burned: each disc that held a burn as Stop came
    // is in the output basket at the end, printed in a printing run; the row says Stopped.
    void ExpectTheBurnedDiscsFinished(const Ran& ran, Kind kind) {
        const auto discsAtEnd = DiscsOfState(ran.end);
        for (const UnitDisc& before : DiscsOfState(ran.atStop)) {
            if (before.mediumBytes == 0) continue;
            for (const UnitDisc& now : discsAtEnd) {
                if (now.id != before.id) continue;
                EXPECT_EQ(now.place, "output") << "disc " << now.id << ", burned before Stop";
                if (kind == Kind::BurnAndPrint) {
                    EXPECT_FALSE(now.picture.empty())
                        << "disc " << now.id << ", burned before Stop, unprinted";
                }
            }
        }
        EXPECT_TRUE(ran.Status().starts_with("Stopped: ")) << ran.Status();
    }

    // A failure shows the end of the device library's event log, which says why the run and
    // the reset after it ended the way they did.
    void ShowTheEventLogOnFailure() {
        if (!::testing::Test::HasFailure()) return;
        const auto log = EventLogLines(root_ / "machine");
        for (std::size_t i = log.size() > 40 ? log.size() - 40 : 0; i < log.size(); ++i)
            std::fprintf(stderr, "event log: %s\n", log[i].c_str());
    }

    static std::string Trace(const Ran& ran) {
        std::string all;
        for (const auto& line : ran.lines) all += line + "\n";
        return all + ran.atStop + "\n" + ran.end;
    }

    TempRoot root_;
    std::unique_ptr<VirtualUnitRig> rig_;
};

class StopClearsTheUnit : public StopRun, public ::testing::TestWithParam<StopCase> {};

TEST_P(StopClearsTheUnit, NoBlankIsBurnedOrPrintedAfterStop) {
    const StopCase& c = GetParam();
    const Ran ran = RunAndStop(c.kind, c.moment, c.actionMs, 2);
    SCOPED_TRACE(Trace(ran));
    ASSERT_TRUE(ran.ready) << ran.end;
    ASSERT_FALSE(ran.atStop.empty());
    ExpectNothingNewAfterStop(ran, c.kind);
    ExpectTheBurnedDiscsFinished(ran, c.kind);
    ShowTheEventLogOnFailure();
    std::string figures;
    for (const EndedAction& a : ran.After())
        figures += std::to_string(a.action) + "(" + std::to_string(a.moved) + ") ";
    std::printf("stop %s: %.1f s from Stop to the end; moves after the one under way (%s): %s\n", c.name,
                ran.seconds, ran.Moving() ? "moving" : "idle", figures.c_str());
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

// Burn-and-print jobs of three, Stop confirmed (or cancelled in its prompt) at a moment.
struct FinishCase {
    const char* name;
    int burners;
    Moment moment;
    bool cancel;
    int printed;  // with Stop alone: the discs printed in the output basket at the end
};

void PrintTo(const FinishCase& c, std::ostream* os) {
    *os << c.name;
}

class StopFinishesTheBurnedDiscs : public StopRun, public ::testing::TestWithParam<FinishCase> {};

TEST_P(StopFinishesTheBurnedDiscs, EveryDiscBurnedBeforeStopIsPrintedAndDelivered) {
    const FinishCase& c = GetParam();
    const Ran ran = RunAndStop(Kind::BurnAndPrint, c.moment, 6000, 3, c.burners, c.cancel);
    SCOPED_TRACE(Trace(ran));
    ASSERT_TRUE(ran.ready) << ran.end;
    ASSERT_FALSE(ran.atStop.empty());
    ExpectNothingNewAfterStop(ran, Kind::BurnAndPrint);
    if (c.cancel) {
        EXPECT_EQ(ran.Status(), "Canceled");
    } else {
        // The disc burning as Stop came is finished too; a blank the move under way took in
        // goes to the output basket unburned and unprinted.
        ExpectTheBurnedDiscsFinished(ran, Kind::BurnAndPrint);
        int printed = 0;
        for (const UnitDisc& disc : DiscsOfState(ran.end)) {
            EXPECT_NE(disc.place, "ramp") << "disc " << disc.id;
            if (disc.place == "output" && !disc.picture.empty()) ++printed;
        }
        EXPECT_EQ(printed, c.printed);
    }
    ShowTheEventLogOnFailure();
    std::printf("stop %s: %.1f s from Stop to the end; row \"%s\"\n", c.name, ran.seconds,
                ran.Status().c_str());
}

INSTANTIATE_TEST_SUITE_P(
    JobsOfThree, StopFinishesTheBurnedDiscs,
    ::testing::Values(FinishCase{"OneBurnerOnceTheFirstBurnEnded", 1, Moment::FirstBurnEnded, false, 1},
                      FinishCase{"OneBurnerWhileTheSecondBurns", 1, Moment::SecondBurn, false, 2},
                      FinishCase{"TwoBurnersOnceTheFirstBurnEnded", 2, Moment::FirstBurnEnded, false, 1},
                      FinishCase{"TwoBurnersWhileTheSecondBurns", 2, Moment::SecondBurn, false, 2},
                      FinishCase{"CancelOnceTheFirstBurnEnded", 1, Moment::FirstBurnEnded, true, 0},
                      FinishCase{"CancelWhileTheSecondBurns", 1, Moment::SecondBurn, true, 0},
                      FinishCase{"CancelOnTwoBurnersOnceTheFirstBurnEnded", 2, Moment::FirstBurnEnded, true,
                                 0},
                      FinishCase{"CancelOnTwoBurnersWhileTheSecondBurns", 2, Moment::SecondBurn, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brisquel::test::stopclears
