// The reset, calibration and manual ink change on real parts: the robot link on the
// simulated controller (simulated serial port), burner 0 on the fake burning kit, and the
// cartridge window as a stub tool run as a child process. The reset goes through its export,
// which reconnects first.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

#include "common/ManualClock.h"
#include "devicectl/exports/ExportCatalogue.h"
#include "devicectl/jobs/CPrinterData.h"
#include "platform/burnkit/FakeBurnKit.h"
#include "sim/robot/RobotController.h"
#include "sim/robot/SimulatedRobotPort.h"
#include "tests/devicectl/jobs/JobFakes.h"
#include "tests/support/TempRoot.h"

namespace jobtest {
namespace {

using brisquel::sim::RobotController;

constexpr std::int32_t kDevice = 4;
constexpr std::uintptr_t kContext = 0x7070;

// A manual clock whose sleeps also pass a little real time, so a loop that waits for a
// child process on it does not spin.
class PacedClock final : public brisquel::Clock {
public:
    std::uint64_t NowMs() const override { return manual_.NowMs(); }
    void SleepFor(std::chrono::milliseconds duration) override {
        manual_.SleepFor(duration);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    brisquel::ManualClock manual_;
};

std::filesystem::path WriteTool(const std::filesystem::path& path, const std::string& body) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
}

struct SimUnit {
    brisquel::test::TempRoot root;
    PacedClock clock;
    brisquel::ManualClock burnerClock;
    brisquel::sim::RobotController robot{clock};
    brisquel::burnkit::FakeBurnKit kit;
    DriveRecord drive;
    Timeline timeline;
    Caller caller{timeline};
    std::mutex logMutex;
    std::vector<std::string> log;
    brisquel::sim::SimulatedRobotPort* port = nullptr;

    explicit SimUnit(bool withDrive = true, std::filesystem::path tool = {}) {
        kit.Start();
        robot.SetActionTime(0);
        drive.deviceName = "stdio:" + (root / "burner0").string();
        drive.path = drive.deviceName;
        drive.writeModes = {1, 1, 1, 0};
        UnitSetup setup;
        setup.printerName = "SimPrinter";
        setup.driveType = withDrive ? 1 : 0;
        setup.robotPort = "/dev/ttyUSB-sim";
        setup.burnerCount = 1;
        setup.driveListIndex[0] = 0;
        setup.drives[0] = &drive;
        auto device = std::make_unique<brisquel::sim::SimulatedRobotPort>(robot, clock);
        port = device.get();
        setup.port = std::move(device);
        setup.clock = &clock;
        setup.burnerClock = &burnerClock;
        setup.kit = &kit;
        setup.cartridgeTool = std::move(tool);
        setup.log = [this](int, std::string_view text) {
            std::lock_guard guard(logMutex);
            log.emplace_back(text);
        };
        Unit().Install(kDevice, std::move(setup));
        caller.expectedDevice = kDevice;
        caller.expectedContext = kContext;
        // The job manager's answer to a pick that found nothing.
        caller.answer = [](std::uint32_t kind, std::uint32_t, int) {
            return kind == RobotEventKind::ActionFailed ? CallbackAnswer::InputEmpty : 1u;
        };
    }
    ~SimUnit() {
        UnitSetup plain;
        plain.log = [](int, std::string_view) {};
        Unit().Install(kDevice, std::move(plain));
    }
    static CPrinterData& Unit() { return Units()[kDevice]; }
    // Puts a disc somewhere with one action of the controller's own.
    void Place(std::uint8_t action) {
        robot.SetBaskets(robot.LeftBasket() + 1, 0);
        const std::uint8_t bytes[] = {action};
        robot.Receive(bytes);
        robot.Status();  // the action ends
    }
    std::uint32_t Reset(std::int32_t closeTray) {
        return dllResetMachine(kDevice, kContext, closeTray, caller.Robot(), caller.Disc());
    }
    int Sent(std::uint8_t command) {
        const auto bytes = robot.ReceivedCommands();
        return static_cast<int>(std::count(bytes.begin(), bytes.end(), command));
    }
    bool TrayOpen() {
        std::lock_guard guard(kit.Mutex());
        return kit.Script().trayOpen;
    }
    bool Has(const std::string& entry) {
        const auto events = timeline.Entries();
        return std::find(events.begin(), events.end(), entry) != events.end();
    }
};

TEST(RealUnitReset, ClearsEachPlaceADiscCanBe) {
    struct Case {
        const char* name;
        std::uint8_t placing;  // 0: nothing
        std::int32_t closeTray;
        bool trayOpenAfter;
    };
    const Case cases[] = {
        {"arm holds a disc", 6, 1, false},         {"disc on the printer tray", 3, 1, false},
        {"disc in burner 0", 9, 1, false},         {"all empty, tray closed", 0, 1, false},
        {"all empty, tray left open", 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimUnit unit;
        if (c.placing != 0) unit.Place(c.placing);
        EXPECT_EQ(unit.Reset(c.closeTray), 1u);
        EXPECT_EQ(unit.robot.Ejected(), c.placing != 0 ? 1 : 0);
        EXPECT_FALSE(unit.robot.ArmHolds());
        EXPECT_FALSE(unit.robot.PrinterTrayHolds());
        EXPECT_FALSE(unit.robot.BurnerTrayHolds());
        EXPECT_EQ(unit.robot.Status() & RobotController::kStatusError, 0);  // the empty pick was cleared
        EXPECT_EQ(unit.TrayOpen(), c.trayOpenAfter);
        EXPECT_EQ(unit.caller.misaddressed, 0);
    }
}

TEST(RealUnitReset, WithoutADriveEndsAfterThePrinterTray) {
    SimUnit unit(false);
    unit.Place(3);
    EXPECT_EQ(unit.Reset(1), 1u);
    EXPECT_EQ(unit.robot.Ejected(), 1);
    EXPECT_EQ(unit.Sent(29), 0);
    EXPECT_FALSE(unit.kit.Called("Eject"));
}

TEST(RealUnitReset, StuckTraySensorEndsItAfterFiveRounds) {
    SimUnit unit;
    ASSERT_NE(SimUnit::Unit().ReConnect(), 0u);
    unit.robot.ForceStatus(RobotController::kStatusTrayDisc);
    EXPECT_EQ(unit.Reset(1), 0u);
    EXPECT_EQ(unit.Sent(20), MaintenanceJobs::kResetRounds);
    EXPECT_EQ(unit.Sent(29), 0);
}

// The burner's tray steps ask the caller (kinds 22 and 20) and an answer of 0 would stop
// them in a job; in the reset the caller decides only on the empty pick.
TEST(RealUnitReset, CallerAnsweringNoToEverythingStillGetsAClearUnit) {
    SimUnit unit;
    unit.Place(6);
    unit.Place(3);
    unit.robot.Receive(std::vector<std::uint8_t>{0x2E});  // the tray sensor sees the disc
    unit.robot.SetBaskets(1, 0);
    unit.caller.answer = [](std::uint32_t kind, std::uint32_t, int) {
        return kind == RobotEventKind::ActionFailed ? CallbackAnswer::InputEmpty : 0u;
    };
    EXPECT_EQ(unit.Reset(1), 1u);
    EXPECT_EQ(unit.robot.Ejected(), 2);
    EXPECT_TRUE(unit.Has("d22") && unit.Has("d20"));
    EXPECT_FALSE(unit.TrayOpen());
}

// A robot whose move does not end holds the reset only until the caller gives its wait up
// (a Stop or a quit answers the move's tick with 0): the reset ends with 0 at once, says why
// in the event log, and sends the robot nothing more.
TEST(RealUnitReset, AMoveThatDoesNotEndIsGivenUpByTheCaller) {
    SimUnit unit;
    ASSERT_NE(SimUnit::Unit().ReConnect(), 0u);
    unit.robot.SetActionTime(24u * 3600 * 1000);
    unit.caller.answer = [](std::uint32_t kind, std::uint32_t, int seen) {
        if (kind == RobotEventKind::Tick) return seen >= 20 ? 0u : 1u;
        return kind == RobotEventKind::ActionFailed ? CallbackAnswer::InputEmpty : 1u;
    };
    const auto before = unit.clock.NowMs();
    EXPECT_EQ(unit.Reset(1), 0u);
    // The move's own deadline is two minutes. The clock is shared with the unit's other threads,
    // whose sleeps also move it on, so on a loaded machine 20 ticks pass more than 20 s of it.
    EXPECT_LT(unit.clock.NowMs() - before, 60000u);
    EXPECT_EQ(unit.Sent(0x16), 1);
    EXPECT_EQ(unit.Sent(0x2D), 0);  // nothing after the move that was given up
    std::lock_guard guard(unit.logMutex);
    EXPECT_NE(
        std::find_if(unit.log.begin(), unit.log.end(),
                     [](const std::string& line) {
                         return line.starts_with("The reset ended before the robot had done its action");
                     }),
        unit.log.end());
}

// The reset's reconnect finds the port gone: the link stays closed, the reset ends with 0
// before the robot moves, and the event log says why, link and unit alike, where the unit
// was otherwise left as it was without a word.
TEST(RealUnitReset, AReconnectThatCannotOpenThePortSaysWhy) {
    SimUnit unit;
    ASSERT_NE(SimUnit::Unit().ReConnect(), 0u);
    unit.Place(3);
    unit.robot.ClearReceived();
    unit.port->SetUnplugged(true);
    EXPECT_EQ(unit.Reset(1), 0u);
    EXPECT_TRUE(unit.robot.ReceivedCommands().empty());
    EXPECT_TRUE(unit.robot.PrinterTrayHolds());
    std::lock_guard guard(unit.logMutex);
    EXPECT_EQ(
        unit.log,
        (std::vector<std::string>{
            "The robot's port /dev/ttyUSB-sim could not be opened again: " +
                std::string(std::strerror(ENOENT)) + ".",
            "The robot link was not reconnected: its port could not be opened again.",
            "The reset ended before any robot move: the robot link was lost (its port is closed, or the "
            "unit does not answer).",
        }));
}

TEST(RealUnitCalibrate, OpensBurnerZeroWhileTheRobotCalibrates) {
    SimUnit unit;
    ASSERT_NE(SimUnit::Unit().ReConnect(), 0u);
    unit.caller.answer = [](std::uint32_t kind, std::uint32_t, int) {
        return kind == RobotEventKind::CalibrateAsk || kind == RobotEventKind::CalibrateMediaAsk ? 0u : 1u;
    };
    EXPECT_EQ(dllCalibrate(kDevice, kContext, unit.caller.Robot(), unit.caller.Disc()), 1);
    EXPECT_EQ(unit.Sent(0xDA), 1);
    EXPECT_TRUE(unit.Has("59"));
    const auto calls = unit.kit.Calls();
    const auto eject = std::find(calls.begin(), calls.end(), "Eject");
    ASSERT_NE(eject, calls.end());
    EXPECT_NE(std::find(eject, calls.end(), "Load"), calls.end());
    EXPECT_FALSE(unit.TrayOpen());
    EXPECT_EQ(SimUnit::Unit().GetBurnerStatus(0), 255u);  // burner 0 is gone again

    EXPECT_EQ(dllCalibrateMedia(kDevice, kContext, unit.caller.Robot()), 1);
    EXPECT_EQ(unit.Sent(0xDB), 1);
    EXPECT_TRUE(unit.Has("62"));
}

TEST(RealUnitInkChange, StubToolStaysOpenAWhile) {
    brisquel::test::TempRoot tools;
    const auto tool = WriteTool(tools / "bin/qovasui", "printf '%s\\n' \"$@\" > \"$0.args\"\nsleep 0.3");
    SimUnit unit(true, tool);
    ASSERT_NE(SimUnit::Unit().ReConnect(), 0u);
    EXPECT_EQ(dllChangeInkManual(kDevice, kContext, unit.caller.Robot()), 1u);
    const auto events = unit.timeline.Entries();
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.front(), "34");
    EXPECT_EQ(events[1], "35");
    EXPECT_EQ(events.back(), "36");
    EXPECT_GE(std::count(events.begin(), events.end(), "35"), 3);  // repeated while the window is open
    EXPECT_EQ(unit.Sent(CLoader::kRoboReset), 1);
    std::ifstream args(tool.string() + ".args");
    std::string first, second;
    std::getline(args, first);
    std::getline(args, second);
    EXPECT_EQ(first, "--change-cartridges");
    EXPECT_EQ(second, "SimPrinter");
    std::lock_guard guard(unit.logMutex);
    EXPECT_TRUE(unit.log.empty());
}

TEST(RealUnitInkChange, MissingToolAndUnacknowledgedReset) {
    brisquel::test::TempRoot tools;
    {
        SCOPED_TRACE("missing tool");
        SimUnit unit(true, tools / "bin/no-such-tool");
        ASSERT_NE(SimUnit::Unit().ReConnect(), 0u);
        EXPECT_EQ(dllChangeInkManual(kDevice, kContext, unit.caller.Robot()), 0u);
        EXPECT_EQ(unit.timeline.Entries(), (std::vector<std::string>{"34", "35"}));
        EXPECT_EQ(unit.Sent(CLoader::kRoboReset), 0);
    }
    {
        SCOPED_TRACE("reset byte not acknowledged");
        SimUnit unit(true, WriteTool(tools / "bin/qovasui", "exit 0"));
        ASSERT_NE(SimUnit::Unit().ReConnect(), 0u);
        unit.robot.AlterAckOf(CLoader::kRoboReset);
        EXPECT_EQ(dllChangeInkManual(kDevice, kContext, unit.caller.Robot()), 1u);
        EXPECT_EQ(unit.timeline.Entries().back(), "36");
        std::lock_guard guard(unit.logMutex);
        EXPECT_EQ(unit.log, std::vector<std::string>{"Unit did not acknowledge ROBO_RESET!"});
    }
}

// An outside print on the controller: let through, a blank is fed from the left basket, the
// held job prints onto it and the disc goes to the output basket; refused, nothing moves and
// the printer drops the job. With a disc left in burner 0's closed tray (a run killed while
// its label was on its way) the print is that run's: it is dropped unasked, nothing is fed.
TEST(RealUnitIdle, ExternalPrintIsFedPrintedAndReturnedOrDropped) {
    struct Case {
        const char* name;
        bool discInBurner;
        bool allowed;
        bool fed;
    };
    for (const Case& c : {Case{"allowed", false, true, true}, Case{"refused", false, false, false},
                          Case{"allowed, a disc left in the burner", true, true, false}}) {
        SCOPED_TRACE(c.name);
        SimUnit unit;
        ASSERT_NE(SimUnit::Unit().ReConnect(), 0u);
        {
            std::lock_guard guard(unit.kit.Mutex());
            unit.kit.Script().discPresent = c.discInBurner;
        }
        unit.robot.SetBaskets(2, 0);
        unit.robot.SetPrintHeld(true);
        bool asked = false;
        unit.caller.answer = [&c, &asked](std::uint32_t kind, std::uint32_t, int) {
            if (kind != RobotEventKind::ExternalPrintHeld) return 1u;
            asked = true;
            return c.allowed ? 0u : 1u;
        };
        EXPECT_EQ(dllIdle(kDevice, kContext, unit.caller.Robot()), 1u);
        EXPECT_EQ(asked, !c.discInBurner);
        EXPECT_EQ(unit.robot.Status() & RobotController::kStatusPrintHeld, 0);
        EXPECT_EQ(unit.Sent(0x34), c.fed ? 1 : 0);
        EXPECT_EQ(unit.Sent(0xDE), c.fed ? 0 : 1);
        EXPECT_EQ(unit.robot.LeftBasket(), c.fed ? 1 : 2);
        EXPECT_EQ(unit.robot.OutputBasket(), c.fed ? 1 : 0);
        EXPECT_FALSE(unit.robot.PrinterTrayHolds());
        EXPECT_EQ(unit.Has("40"), c.fed);
        EXPECT_EQ(unit.caller.misaddressed, 0);
    }
}

}  // namespace
}  // namespace jobtest
