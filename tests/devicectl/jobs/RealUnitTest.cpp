// The unit record on real parts: the robot link on the simulated controller (through the
// simulated serial port, on a manual clock) and burner 0 on the fake burning kit.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <thread>

#include "common/ManualClock.h"
#include "devicectl/jobs/CPrinterData.h"
#include "platform/burnkit/FakeBurnKit.h"
#include "sim/robot/RobotController.h"
#include "sim/robot/SimulatedRobotPort.h"
#include "tests/devicectl/jobs/JobFakes.h"
#include "tests/support/TempRoot.h"

namespace jobtest {
namespace {

constexpr std::int32_t kDevice = 1;
constexpr std::uintptr_t kContext = 0x5151;

// What the two runs must agree on: the job's own events, without ticks (26, 77, 83) and
// without the burner's progress. Nor the questions of a wait without progress (95, 96, 98):
// the job's waits run through the manual clock in an instant while burner 0 works in real
// time, so a burn may look quiet for the watch's whole period.
std::vector<std::string> JobEvents(const std::vector<std::string>& timeline) {
    static const std::set<std::string> kept{"d76", "d85", "d86", "d87", "d88", "d89"};
    static const std::set<std::string> timed{"26", "77", "83", "95", "96", "98"};
    std::vector<std::string> out;
    for (const auto& entry : timeline) {
        const std::string kind = entry.substr(0, entry.find(':'));
        if (kind.empty()) continue;
        if (kind[0] == 'd') {
            if (kept.count(kind)) out.push_back(entry);
        } else if (std::isdigit(static_cast<unsigned char>(kind[0])) && !timed.count(kind)) {
            out.push_back(entry);
        }
    }
    return out;
}

struct SimUnit {
    brisquel::test::TempRoot root;
    brisquel::ManualClock clock;
    brisquel::ManualClock burnerClock;
    brisquel::sim::RobotController robot{clock};
    brisquel::burnkit::FakeBurnKit kit;
    DriveRecord drive;
    Timeline timeline;
    Caller caller{timeline};
    std::mutex logMutex;
    std::vector<std::string> log;

    SimUnit() {
        kit.Start();
        // Moves end by the next byte on the line: one move at a time, as the job keeps it.
        robot.SetActionTime(0);
        drive.deviceName = "stdio:" + (root / "burner0").string();
        drive.path = drive.deviceName;
        drive.writeModes = {1, 1, 1, 0};
        UnitSetup setup;
        setup.printerName = "SimPrinter";
        setup.robotPort = "/dev/ttyUSB-sim";
        setup.burnerCount = 1;
        setup.driveListIndex[0] = 0;
        setup.drives[0] = &drive;
        setup.port = std::make_unique<brisquel::sim::SimulatedRobotPort>(robot, clock);
        setup.clock = &clock;
        setup.burnerClock = &burnerClock;
        setup.kit = &kit;
        setup.log = [this](int, std::string_view text) {
            std::lock_guard guard(logMutex);
            log.emplace_back(text);
        };
        Unit().Install(kDevice, std::move(setup));
        caller.expectedDevice = kDevice;
        caller.expectedContext = kContext;
    }
    ~SimUnit() {
        UnitSetup plain;
        plain.log = [](int, std::string_view) {};
        Unit().Install(kDevice, std::move(plain));
    }
    static CPrinterData& Unit() { return Units()[kDevice]; }
    std::string MakeFile(const std::string& name, std::size_t bytes) {
        const auto path = root / name;
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
        return path.string();
    }
    // A counted data burn from an image, with this unit's caller.
    BurnJobArguments DataBurn(std::int32_t quantity) {
        BurnJobArguments args;
        args.context = kContext;
        args.bufferSize = 4096;
        args.mode = 1;
        args.quantity = quantity;
        args.burn = {0, 1, 0, 0, 0, 0, 0, 0, 0};
        args.robot = caller.Robot();
        args.disc = caller.Disc();
        return args;
    }
};

std::size_t Writes(const brisquel::burnkit::FakeBurnKit& kit) {
    std::size_t writes = 0;
    for (const auto& call : kit.Calls()) {
        for (const char* prefix : {"DiscAtOnce", "SessionAtOnce", "TrackAtOnce"}) {
            if (call.starts_with(prefix)) ++writes;
        }
    }
    return writes;
}

TEST(RealUnit, FiveDiscBurnAndPrintMatchesTheScriptedRun) {
    SimUnit unit;
    unit.robot.SetBaskets(5, 0);
    ASSERT_NE(SimUnit::Unit().ReConnect(), 0u);
    const std::string image = unit.MakeFile("data.iso", 4096);
    int labels = 0;
    unit.caller.answer = [&](std::uint32_t kind, std::uint32_t, int) -> std::uint32_t {
        if (kind == DiscEventKind::DataBurnStarting) {
            unit.kit.Script().discStatus = brisquel::burnkit::kDiscBlank;  // each disc a new blank
            SimUnit::Unit().SetTrackInfo(0, image, "", "", 1, 1, 1, 4096, 0);
        }
        if (kind == RobotEventKind::HandOverLabel) {
            SimUnit::Unit().PrintSent(100 + labels++);
            unit.robot.SetPrintHeld(true);
        }
        return 1;
    };
    BurnJobArguments args = unit.DataBurn(5);
    EXPECT_EQ(SimUnit::Unit().BurnAndPrint(args), JobResult::Completed);

    EXPECT_EQ(unit.robot.OutputBasket(), 5);
    EXPECT_EQ(unit.robot.LeftBasket(), 0);
    EXPECT_EQ(Writes(unit.kit), 5u);
    EXPECT_EQ(SimUnit::Unit().HandOff().PrintsSent(), 0);  // five labels sent, five printed
    EXPECT_EQ(unit.caller.misaddressed, 0);

    // The same run on the scripted robot and burner.
    brisquel::ManualClock clock;
    Timeline scripted;
    UnitWorkerFrames frames{kDevice};
    FakeRobot robot{scripted};
    FakeBurner burner{scripted};
    Caller caller{scripted};
    caller.expectedDevice = kDevice;
    caller.expectedContext = kContext;
    JobEngine::Parts parts;
    parts.frames = &frames;
    parts.robot = &robot;
    parts.burners = {&burner, nullptr, nullptr, nullptr};
    parts.clock = &clock;
    JobEngine engine(std::move(parts));
    args.robot = caller.Robot();
    args.disc = caller.Disc();
    EXPECT_EQ(engine.RunPipelined(args, PipelineWork::Burn, {}), JobResult::Completed);
    EXPECT_EQ(JobEvents(unit.timeline.Entries()), JobEvents(scripted.Entries()));
}

// A counted run of three discs with two blanks: the swap that loads the third finds the basket
// empty and asks (kind 41, then the error wait); the user loads a blank and continues, the
// robot picks again and the run ends with three discs in the output basket.
TEST(RealUnit, RunThatFindsTheBasketEmptyWaitsForBlanksAndGoesOnAfterContinue) {
    SimUnit unit;
    unit.robot.SetBaskets(2, 0);
    ASSERT_NE(SimUnit::Unit().ReConnect(), 0u);
    const std::string image = unit.MakeFile("data.iso", 4096);
    int labels = 0;
    std::uint32_t failedAction = 0;
    unit.caller.answer = [&](std::uint32_t kind, std::uint32_t code, int seen) -> std::uint32_t {
        if (kind == DiscEventKind::DataBurnStarting) {
            unit.kit.Script().discStatus = brisquel::burnkit::kDiscBlank;
            SimUnit::Unit().SetTrackInfo(0, image, "", "", 1, 1, 1, 4096, 0);
        }
        if (kind == RobotEventKind::HandOverLabel) {
            SimUnit::Unit().PrintSent(100 + labels++);
            unit.robot.SetPrintHeld(true);
        }
        if (kind == RobotEventKind::ActionFailed) {
            failedAction = code;
            return 0;  // the question is shown
        }
        if (kind == RobotEventKind::UnitErrorBit0 || kind == RobotEventKind::UnitErrorBit1)
            return CallbackAnswer::Abort;  // only the unit's own buttons select these
        if (kind == RobotEventKind::UnitErrorOther) {
            if (seen < 3) return 0;  // nobody has answered yet
            unit.robot.SetBaskets(1, 0);
            return CallbackAnswer::Continue;
        }
        return 1;
    };
    BurnJobArguments args = unit.DataBurn(3);
    EXPECT_EQ(SimUnit::Unit().BurnAndPrint(args), JobResult::Completed);

    EXPECT_EQ(failedAction, ActionWord(ActionByte::SwapLeft, ActionFlags::Counted));
    EXPECT_EQ(unit.caller.counts["41"], 1);
    EXPECT_EQ(unit.caller.counts["44"], 4);
    EXPECT_EQ(unit.caller.counts["42"] + unit.caller.counts["43"], 0);
    EXPECT_EQ(unit.robot.OutputBasket(), 3);
    EXPECT_EQ(unit.robot.LeftBasket(), 0);
    EXPECT_EQ(Writes(unit.kit), 3u);
    EXPECT_EQ(SimUnit::Unit().HandOff().PrintsSent(), 0);
}

// A swap the robot may not have done: its byte lost as the link drops (the link back a few
// seconds later, or never), or the swap failed with a unit error that Continue only cleared
// (nothing moved), or its acknowledgement garbled though the robot did it. A link back within
// the wait for the acknowledgement and the status is no lost unit. A swap not done
// is not taken as done: the burned disc still in the burner is not burned again and nobody is
// asked for a disc on the printer tray. Where the unit shows the disc still in the burner, the
// swap is sent again and the run completes with each disc burned once; where it stopped
// answering, the run ends failed with that disc (whose label was on its way) named once in the
// event log, with the reason. A swap done goes on as usual. So does a unit lost for good while
// disc 1 burns: the run ends once the user gives up the wait, with disc 1 failed once.
TEST(RealUnit, SwapTheRobotMayNotHaveDoneIsCheckedBeforeTheNextBurn) {
    using brisquel::sim::RobotController;
    struct Case {
        const char* name;
        std::function<void(RobotController&)> fault;  // before the swap
        const char* failedLine;                       // nothing: the run completes
    };
    const auto swap = static_cast<std::uint8_t>(ActionByte::SwapLeft);
    const Case cases[] = {
        {"link lost as the swap is sent, back after 6 s",
         [&](RobotController& r) { r.LoseCommand(swap, 6000); }, nullptr},
        {"link lost as the swap is sent, for good",
         [&](RobotController& r) { r.LoseCommand(swap, std::nullopt); },
         "Disc 1 failed: the unit stopped answering"},
        // The unit shows disc 1 still in the burner: the swap is sent again and the run goes on.
        {"unit error, Continue only clears it", [](RobotController& r) { r.FailNextAction(0); }, nullptr},
        {"acknowledgement garbled, swap done", [&](RobotController& r) { r.AlterAckOf(swap); }, nullptr},
        {"link lost for good mid-burn", [](RobotController& r) { r.SetSilent(true); },
         "Disc 1 failed: the unit stopped answering"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimUnit unit;
        unit.robot.SetBaskets(3, 0);
        // The burner's disc is the one the robot put into its tray: blank as it arrives, burned
        // for good once burned.
        unit.kit.Script().discPresent = false;
        unit.robot.SetActionObserver([&](const RobotController::CompletedAction& action) {
            for (const auto& move : action.moves) {
                if (move.to == RobotController::Place::BurnerTray) {
                    unit.kit.Script().discStatus = brisquel::burnkit::kDiscBlank;
                    unit.kit.Script().discPresent = true;
                }
                if (move.from == RobotController::Place::BurnerTray) unit.kit.Script().discPresent = false;
            }
        });
        ASSERT_NE(SimUnit::Unit().ReConnect(), 0u);
        const std::string image = unit.MakeFile("data.iso", 4096);
        int labels = 0;
        unit.caller.answer = [&](std::uint32_t kind, std::uint32_t code, int seen) -> std::uint32_t {
            if (kind == DiscEventKind::DataBurnStarting) {
                SimUnit::Unit().SetTrackInfo(0, image, "", "", 1, 1, 1, 4096, 0);
                if (seen == 0) c.fault(unit.robot);  // disc 1 burns; the next action is the swap
            }
            if (kind == RobotEventKind::HandOverLabel) {
                SimUnit::Unit().PrintSent(100 + labels++);
                unit.robot.SetPrintHeld(true);
            }
            // The user waits a minute for a unit that does not answer, then gives it up.
            if (kind == RobotEventKind::LinkTimeout && code == 3 && seen > 600) return 0;
            // Every question is answered Continue, a few times.
            if (kind == RobotEventKind::ActionFailed || kind == RobotEventKind::PrinterTrayEmpty) return 0;
            if ((kind > RobotEventKind::PrinterTrayEmpty && kind <= RobotEventKind::PrinterTrayEmpty + 3) ||
                (kind >= RobotEventKind::UnitErrorBit0 && kind <= RobotEventKind::UnitErrorOther))
                return seen < 3 ? CallbackAnswer::Continue : CallbackAnswer::Abort;
            return 1;
        };
        BurnJobArguments args = unit.DataBurn(3);
        const std::uint32_t result = SimUnit::Unit().BurnAndPrint(args);

        std::vector<std::string> failed;
        std::string all;
        {
            std::lock_guard guard(unit.logMutex);
            for (const auto& line : unit.log) {
                all += line + "\n";
                if (line.find(" failed") != std::string::npos || line.find("not blank") != std::string::npos)
                    failed.push_back(line);
            }
        }
        SCOPED_TRACE(all);
        EXPECT_EQ(unit.caller.counts["53"], 0);  // nobody was asked for a disc on the printer tray
        if (!c.failedLine) {
            EXPECT_EQ(result, JobResult::Completed);
            EXPECT_EQ(Writes(unit.kit), 3u);
            EXPECT_EQ(unit.robot.OutputBasket(), 3);
            EXPECT_EQ(failed, std::vector<std::string>{});
            continue;
        }
        EXPECT_EQ(result, JobResult::Failed);
        EXPECT_EQ(Writes(unit.kit), 1u);  // disc 1, once
        EXPECT_TRUE(unit.robot.BurnerTrayHolds());
        EXPECT_EQ(unit.robot.LeftBasket(), 2);
        EXPECT_EQ(unit.caller.counts["d89"], 0);
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_TRUE(failed[0].starts_with(c.failedLine)) << failed[0];
    }
}

TEST(RealUnit, ReConnectWaitsForTheRunningAction) {
    SimUnit unit;
    unit.robot.SetBaskets(1, 0);
    ASSERT_NE(SimUnit::Unit().ReConnect(), 0u);
    unit.robot.ClearReceived();
    unit.robot.FailNextAction(0x0001);
    // The action fails and waits for the caller's answer while the reset reconnects; the
    // answer (abort) comes once the reconnect has begun.
    std::atomic<bool> reconnecting{false};
    unit.caller.answer = [&](std::uint32_t kind, std::uint32_t, int) -> std::uint32_t {
        if (kind == RobotEventKind::ActionFailed) {
            while (!reconnecting.load()) std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return 1;
        }
        if (kind >= RobotEventKind::UnitErrorBit0 && kind <= RobotEventKind::UnitErrorOther) {
            return CallbackAnswer::Abort;
        }
        return 1;
    };
    ASSERT_EQ(SimUnit::Unit().Action(kContext, ActionWord(ActionByte::LeftToBurner, ActionFlags::Counted),
                                     unit.caller.Robot()),
              WorkerStart::Started);
    std::uint32_t version = 0;
    std::thread reset([&] {
        reconnecting = true;
        version = SimUnit::Unit().ReConnect();
    });
    reset.join();

    EXPECT_NE(version, 0u);
    EXPECT_FALSE(SimUnit::Unit().Frames().Robot().IsRunning());
    EXPECT_EQ(SimUnit::Unit().GetLastRetVal(), RobotResult::Cancelled);  // the abort ran to its end
    // On the line: the action, its end sequence (0xDF 0x19 0x1A 0x16), and only then the
    // version query of the reconnect.
    std::vector<std::uint8_t> commands;
    for (auto byte : unit.robot.ReceivedCommands()) {
        if (byte != 0xEF) commands.push_back(byte);
    }
    EXPECT_EQ(commands, (std::vector<std::uint8_t>{9, 0xDF, 0x19, 0x1A, 0x16, 0x33, 0xCC}));
}

TEST(RealUnit, OpenInkMovesTheCartridgesOrSaysWhyNot) {
    SimUnit unit;
    ASSERT_NE(SimUnit::Unit().ReConnect(), 0u);
    EXPECT_EQ(SimUnit::Unit().OpenInk(), 1u);
    EXPECT_TRUE(unit.robot.InkChangePosition());

    // A wrong acknowledgement, and none at all (the read times out in the middle of the
    // command): 0 both times, with the line in the event log.
    unit.robot.AlterAckOf(0x2A);
    EXPECT_EQ(SimUnit::Unit().OpenInk(), 0u);
    unit.robot.DropAckOf(0x2A);
    EXPECT_EQ(SimUnit::Unit().OpenInk(), 0u);
    std::lock_guard guard(unit.logMutex);
    EXPECT_EQ(std::count(unit.log.begin(), unit.log.end(), "Unit did not acknowledge action!"), 2);
}

TEST(RealUnit, StatusOfTheBurnerAndItsLastResult) {
    SimUnit unit;
    EXPECT_EQ(SimUnit::Unit().GetBurnerStatus(0), 255u);  // no drive object yet
    ASSERT_TRUE(SimUnit::Unit().CreateBurner(0, 4096));
    unit.kit.Script().trayOpen = true;
    unit.kit.Script().discPresent = true;
    EXPECT_EQ(SimUnit::Unit().GetBurnerStatus(0), 3u);
    unit.kit.Script().trayOpen = false;
    EXPECT_EQ(SimUnit::Unit().GetBurnerStatus(0), 2u);
    EXPECT_FALSE(SimUnit::Unit().CreateBurner(0, 0));
    EXPECT_EQ(SimUnit::Unit().GetBurnerStatus(0), 255u);
    EXPECT_EQ(SimUnit::Unit().RefreshFileSystem("/dev/sr0"), 1);
}

TEST(RealUnit, BurnFromFileTakesItsValues) {
    SimUnit unit;
    ASSERT_TRUE(SimUnit::Unit().CreateBurner(0, 4096));
    // The end report's answer becomes the stored result: give the result back.
    unit.caller.answer = [](std::uint32_t kind, std::uint32_t code, int) {
        return kind == DiscEventKind::WorkerFinished ? code : 1u;
    };
    SimUnit::Unit().SetTrackInfo(0, unit.MakeFile("data.iso", 4096), "", "", 1, 1, 1, 4096, 0);
    for (const int verify : {0, 1}) {
        SCOPED_TRACE(verify);
        unit.kit.ClearCalls();
        unit.kit.Script().discStatus = brisquel::burnkit::kDiscBlank;  // each burn on a new blank
        BurnStartValues values;
        values.verifyAfter = verify;
        values.ejectAfter = 1;
        ASSERT_EQ(SimUnit::Unit().BurnFromFile(0, kContext, values, unit.caller.Disc()),
                  WorkerStart::Started);
        SimUnit::Unit().Frames().Burner(0).WaitForWorker();
        EXPECT_EQ(SimUnit::Unit().GetDiscLastRetVal(0), 0u);
        EXPECT_EQ(Writes(unit.kit), 1u);
        EXPECT_EQ(unit.kit.Called("VerifyFile"), verify == 1);
        EXPECT_TRUE(unit.kit.Called("Eject"));
    }
}

}  // namespace
}  // namespace jobtest
