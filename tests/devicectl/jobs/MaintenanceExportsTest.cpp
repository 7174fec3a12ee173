// The idle step and maintenance exports called in process on a unit installed as start-up
// installs it, with the job engine driving the scripted robot, burner and robot link.

#include <gtest/gtest.h>

#include "common/ManualClock.h"
#include "devicectl/exports/ExportCatalogue.h"
#include "devicectl/jobs/CPrinterData.h"
#include "platform/burnkit/FakeBurnKit.h"
#include "tests/devicectl/jobs/MaintenanceScenario.h"
#include "tests/support/TempRoot.h"

namespace jobtest {
namespace {

// Puts scripted parts into one slot of the global unit table and calls the dll functions on that
// slot, to show that a call finds its unit by index and that the caller's record and context reach
// the job behind it. The fakes write to one shared timeline, so an expected string fixes the order
// of caller events, robot actions and burner steps together. The slot outlives a test, so a guard
// object installs the parts and replaces them again when the test's scope ends.
constexpr std::int32_t kDevice = 3;
constexpr std::uintptr_t kContext = 0xABCD;

struct InstalledUnit {
    brisquel::test::TempRoot root;
    brisquel::ManualClock clock;
    brisquel::burnkit::FakeBurnKit kit;
    // The timeline must stay declared before the fakes below: members are built in declaration
    // order, and each fake is given a reference to it in its initializer.
    Timeline timeline;
    FakeRobot robot{timeline};
    FakeBurner burner{timeline};
    FakeMaintenanceRobot link{timeline};
    Caller caller{timeline};

    explicit InstalledUnit(std::int32_t driveType = 1) {
        UnitSetup setup;
        setup.printerName = "Unit3Printer";
        setup.driveType = driveType;
        setup.robotPort = (root / "no-robot").string();
        setup.burnerCount = 1;
        setup.clock = &clock;
        setup.kit = &kit;
        setup.log = [](int, std::string_view) {};
        setup.jobRobot = &robot;
        setup.jobBurners = {&burner, nullptr, nullptr, nullptr};
        setup.maintenanceRobot = &link;
        // Nothing is created at this path in the temporary root, which is what makes the manual
        // ink change fail to open its window.
        setup.cartridgeTool = root / "bin/no-such-tool";
        Units()[kDevice].Install(kDevice, std::move(setup));
        caller.expectedDevice = kDevice;
        caller.expectedContext = kContext;
    }
    ~InstalledUnit() {
        // The destructor's body runs before the members are destroyed, so the slot gets a plain
        // setup while the clock, kit and fakes it was given still exist. Without this the global
        // unit would keep pointers to dead objects.
        UnitSetup plain;
        plain.log = [](int, std::string_view) {};
        Units()[kDevice].Install(kDevice, std::move(plain));
    }
    static CPrinterData& Unit() { return Units()[kDevice]; }
    void Answers(std::map<std::uint32_t, std::uint32_t> answers) {
        caller.answer = [answers](std::uint32_t kind, std::uint32_t, int) {
            // An event kind that the test did not list is answered with 1.
            const auto found = answers.find(kind);
            return found == answers.end() ? 1u : found->second;
        };
    }
    std::vector<std::string> Events() { return timeline.Entries(); }
};

TEST(MaintenanceExports, IdleReachesTheUnitsRecord) {
    {
        SCOPED_TRACE("power button");
        InstalledUnit unit;
        unit.robot.statuses = {0x01};
        unit.Answers({{63, 0}});
        EXPECT_EQ(dllIdle(kDevice, kContext, unit.caller.Robot()), 1u);
        EXPECT_EQ(unit.Events(), Steps("63 PowerOff/- 26 64"));
        EXPECT_EQ(unit.caller.misaddressed, 0);
    }
    {
        SCOPED_TRACE("external print counted and discarded");
        InstalledUnit unit;
        // The caller's record in the call below is empty, so the discard goes through without the
        // event 26 that follows a discard when a caller is there.
        unit.robot.statuses = {0x40, 0x40, 0x00};
        EXPECT_EQ(dllIdle(kDevice, kContext, {}), 1u);
        EXPECT_EQ(unit.Events(), Steps("DiscardPrint/-"));
        EXPECT_EQ(InstalledUnit::Unit().HandOff().PrintsSent(), 0);
    }
}

TEST(MaintenanceExports, CancelPrintDiscardsTheLabelsSent) {
    InstalledUnit unit;
    InstalledUnit::Unit().PrintSent(41);
    InstalledUnit::Unit().PrintSent(42);
    unit.robot.statuses = {0x40};
    // Two labels were sent, so two discards are expected, each with its own 26. The result 0 is
    // also what a bad index gives, so only the timeline and the count show that the work was done.
    EXPECT_EQ(dllCancelPrint(kDevice, kContext, unit.caller.Robot()), 0u);
    EXPECT_EQ(unit.Events(), Steps("DiscardPrint/- 26 DiscardPrint/- 26"));
    EXPECT_EQ(InstalledUnit::Unit().HandOff().PrintsSent(), 0);
}

TEST(MaintenanceExports, CalibrationsFollowTheDriveType) {
    for (const std::int32_t driveType : {0, 1}) {
        SCOPED_TRACE(driveType);
        InstalledUnit unit(driveType);
        unit.Answers({{57, 0}, {60, 0}});
        unit.robot.statuses = {0x00};
        EXPECT_EQ(dllCalibrate(kDevice, kContext, unit.caller.Robot(), unit.caller.Disc()), 1);
        EXPECT_EQ(dllCalibrateMedia(kDevice, kContext, unit.caller.Robot()), 1);
        // Drive type 0 leaves out burner 0's tray steps, b:Eject and b:Load; the media calibration
        // is the same for both types.
        EXPECT_EQ(unit.Events(), Steps(driveType ? "b:Eject 57 StartCal 59 b:Load 60 StartCalMedia 62"
                                                 : "57 StartCal 59 60 StartCalMedia 62"));
        EXPECT_EQ(unit.link.installedContext, kContext);
    }
}

TEST(MaintenanceExports, ChangeInkManualWithoutItsToolGivesZero) {
    InstalledUnit unit;
    EXPECT_EQ(dllChangeInkManual(kDevice, kContext, unit.caller.Robot()), 0u);
    EXPECT_EQ(unit.Events(), Steps("34 35"));
}

TEST(MaintenanceExports, ResetMachineRunsWithTheCloseTrayFlag) {
    for (const std::int32_t closeTray : {0, 1}) {
        SCOPED_TRACE(closeTray);
        InstalledUnit unit;
        unit.robot.statuses = {0x00};
        unit.robot.trayFinishes = {0x00};
        unit.robot.burnerTrayHasDisc = {false};
        unit.Answers({{41, CallbackAnswer::InputEmpty}});
        EXPECT_EQ(dllResetMachine(kDevice, kContext, closeTray, unit.caller.Robot(), unit.caller.Disc()), 1u);
        EXPECT_EQ(unit.Events(),
                  Steps(std::string("EndOfRun/- ls tf b:Load") + (closeTray ? "" : " b:Eject")));
    }
}

TEST(MaintenanceExports, BadDeviceIndexTouchesNothing) {
    InstalledUnit unit;
    // 0x41 joins the 0x01 and 0x40 that the idle test acts on, so a call that reached this unit by
    // mistake would have work to do and leave a trace in the timeline.
    unit.robot.statuses = {0x41};
    for (const std::int32_t device : {-1, 5}) {
        EXPECT_EQ(dllIdle(device, kContext, unit.caller.Robot()), 0u);
        EXPECT_EQ(dllCancelPrint(device, kContext, unit.caller.Robot()), 0u);
        EXPECT_EQ(dllCalibrate(device, kContext, unit.caller.Robot(), unit.caller.Disc()), 0);
        EXPECT_EQ(dllCalibrateMedia(device, kContext, unit.caller.Robot()), 0);
        EXPECT_EQ(dllChangeInkManual(device, kContext, unit.caller.Robot()), 0u);
        EXPECT_EQ(dllResetMachine(device, kContext, 1, unit.caller.Robot(), unit.caller.Disc()), 0u);
    }
    EXPECT_TRUE(unit.Events().empty());
}

}  // namespace
}  // namespace jobtest
