// The printer's maintenance through the loaded library: start-up finds the virtual unit
// (sim-robot on a pseudo-terminal, the printer's queue in a private scheduler), and the
// maintenance calls reach the virtual printer through the language monitor of its port.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "common/ManualClock.h"
#include "devicectl/exports/CallbackRecord.h"
#include "devicectl/exports/ExportCatalogue.h"
#include "driver/plugins/common/PrinterSettings.h"
#include "platform/devices/DeviceDescription.h"
#include "platform/devices/OpenDeviceTree.h"
#include "sim/unit/UnitDescription.h"
#include "tests/devicectl/hardware/SimRobot.h"
#include "tests/devicectl/printer/MaintenanceRig.h"
#include "tests/support/PrivateCupsd.h"
#include "tests/support/TempRoot.h"

namespace {

using namespace maintenancetest;

// One test builds a whole unit in a temporary root, then drives it only through functions looked
// up by name in the shared library. Data files, queue, simulated robot and monitor have to stand
// before start-up is called, and start-up before the maintenance calls on device 0. Results are
// checked on two sides: the settings stored under the queue's name and the virtual printer's item
// table.
constexpr const char* kQueue = "Virtual_publisher";

struct StartupCaller {
    std::uint32_t On(std::int32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uintptr_t) { return 1; }
    RobotCallbackRecord Record() { return rondelinectrl::MakeRobotCallback<&StartupCaller::On>(*this); }
};

// F comes from the header's declaration, as dlsym knows no types; a missing name gives null, which
// the test checks for all six at once.
template <class F>
F* Symbol(void* library, const char* name) {
    return reinterpret_cast<F*>(::dlsym(library, name));
}

TEST(LoadedMaintenance, CartridgeChangeAlignmentAndNozzleCheckOnTheVirtualUnit) {
    brisquel::test::TempRoot root;
    // The installed data of the build, and the maintenance files of the test beside them.
    std::filesystem::create_directories(root / "share");
    std::filesystem::copy(brisquel::test::BuildDir() / "share" / "brisquel", root / "share/brisquel",
                          std::filesystem::copy_options::recursive);
    // Has to follow the copy: these writes replace files of the same name, while a copy without an
    // overwrite option would fail on them.
    WriteMaintenanceFiles(root / "share/brisquel");

    brisquel::test::PrivateCupsd cupsd;
    ASSERT_TRUE(cupsd.Running()) << cupsd.error();
    ::setenv("CUPS_SERVER", cupsd.Server().c_str(), 1);
    // One string serves as the queue's device URI and as the port the monitor serves, so both must
    // stay equal.
    const std::string port = std::string("qovas://usb/") + brisquel::sim::kVirtualPrinterSerial;
    ASSERT_TRUE(cupsd.AddPrinter(kQueue, port));

    hardwaretest::SimRobot robot("0x0182");
    ASSERT_FALSE(robot.Pty().empty());
    ASSERT_EQ(hardwaretest::UseOneBurnerUnit(root.path(), robot.Pty()), "");

    // The monitor waits on a clock of its own, so its pauses take little real time.
    brisquel::ManualClock monitorClock;
    // Declared after the clock, whose address the monitor keeps, so that it is destroyed first.
    MonitoredPrinter rig;
    rig.Start(port, kQueue, monitorClock);
    // A failed ASSERT inside Start returns only from Start, so the test has to stop itself here.
    ASSERT_FALSE(HasFatalFailure());
    rig.printer.InsertCartridge(0, 3);
    rig.printer.InsertCartridge(1, 1);
    const driver::PrinterSettings settings(kQueue);
    // Differs from the inserted 3 and 1, so reading those back later proves that the change stored
    // them.
    ASSERT_TRUE(settings.WriteCartridges(0, 6));

    void* library = ::dlopen((brisquel::test::BuildDir() / "bin" / "librondelinectrl.so").c_str(), RTLD_NOW);
    ASSERT_NE(library, nullptr) << ::dlerror();
    auto* getFirstPrinter = Symbol<decltype(dllGetFirstPrinter)>(library, "dllGetFirstPrinter");
    auto* changeInk = Symbol<decltype(dllChangeInkCartridges)>(library, "dllChangeInkCartridges");
    auto* setAlignment = Symbol<decltype(dllSetPrinterAlignment)>(library, "dllSetPrinterAlignment");
    auto* closeProperties = Symbol<decltype(dllCloseProperties)>(library, "dllCloseProperties");
    auto* checkNozzles = Symbol<decltype(dllCheckPrinterNozzels)>(library, "dllCheckPrinterNozzels");
    auto* closeWarning = Symbol<decltype(dllClosePrinterWarning)>(library, "dllClosePrinterWarning");
    ASSERT_TRUE(getFirstPrinter && changeInk && setAlignment && closeProperties && checkNozzles &&
                closeWarning);

    StartupCaller caller;
    ASSERT_EQ(getFirstPrinter(77, 0, caller.Record(), {}), 1);

    // 3 means both slots were filled; the left one alone would give 1.
    EXPECT_EQ(changeInk(0, 0), 3);
    std::uint32_t left = 0, right = 0;
    EXPECT_TRUE(settings.ReadCartridges(&left, &right));
    EXPECT_EQ(left, 3u);
    EXPECT_EQ(right, 1u);
    EXPECT_TRUE(rig.Arrived(FileMarker(driver::MaintenanceAction::Alignment, 2)));
    ASSERT_TRUE(rig.PrintEnded());
    // Bits 3 take all four values; with 1 only the first would change.
    EXPECT_EQ(setAlignment(0, 12, 13, 14, 15, 3), 1);
    std::vector<std::uint32_t> values;
    EXPECT_TRUE(settings.ReadAlignValues(values));
    EXPECT_EQ(values, (std::vector<std::uint32_t>{12, 13, 14, 15}));
    EXPECT_EQ(rig.printer.ItemValue(0x0300), 12u);
    // Setting the values closed the form but left the run open, so there is still one to end.
    EXPECT_EQ(closeProperties(0), 1);

    // Would be 0 if an alignment were still needed.
    EXPECT_EQ(checkNozzles(0), 1);
    EXPECT_TRUE(rig.Arrived(FileMarker(driver::MaintenanceAction::NozzleCheck, 2)));
    ASSERT_TRUE(rig.PrintEnded());
    closeWarning(0);  // nothing open: returns at once
}

}  // namespace
