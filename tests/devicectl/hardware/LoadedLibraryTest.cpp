// The start-up of the loaded library on the virtual unit's description: the robot controller
// on a real pseudo-terminal (sim-robot), the printer's queue in a private scheduler.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "devicectl/exports/ExportCatalogue.h"
#include "platform/devices/DeviceDescription.h"
#include "platform/devices/OpenDeviceTree.h"
#include "sim/unit/UnitDescription.h"
#include "tests/devicectl/hardware/SimRobot.h"
#include "tests/devicectl/hardware/StartupRig.h"
#include "tests/support/PrivateCupsd.h"
#include "tests/support/TempRoot.h"

namespace {

using namespace hardwaretest;

// The tests pass the decltype of a declared export as F, so calls through the pointer are checked
// against the catalogue's signature although dlsym finds the address by name alone. A name the
// library does not export gives null, which the tests assert on before the first call.
template <class F>
F* Symbol(void* library, const char* name) {
    return reinterpret_cast<F*>(::dlsym(library, name));
}

TEST(LoadedLibrary, FindsTheDescribedUnitOnAPseudoTerminalAndItsQueue) {
    // Declared first and so destroyed last: sim-robot is stopped before the folder with the unit's
    // files goes.
    brisquel::test::TempRoot root;
    brisquel::test::PrivateCupsd cupsd;
    ASSERT_TRUE(cupsd.Running()) << cupsd.error();
    ::setenv("CUPS_SERVER", cupsd.Server().c_str(), 1);
    // This queue's URI carries no unit serial. The search has to pass it over, so the name handed
    // out below must come from the second queue.
    ASSERT_TRUE(cupsd.AddPrinter("Elsewhere", "file:///dev/null"));
    ASSERT_TRUE(cupsd.AddPrinter("Virtual_publisher",
                                 std::string("qovas://usb/") + brisquel::sim::kVirtualPrinterSerial));

    SimRobot robot("0x0182");
    // The name is empty when sim-robot could not be started or printed no full line before a 10 s
    // poll ran out.
    ASSERT_FALSE(robot.Pty().empty());
    ASSERT_EQ(UseOneBurnerUnit(root.path(), robot.Pty()), "");

    // RTLD_NOW makes an unresolved function fail here, with a message, instead of at its first
    // call. CUPS_SERVER and the device tree variable are already set, so the search meets the
    // private scheduler and the test's own unit.
    void* library = ::dlopen((brisquel::test::BuildDir() / "bin" / "librondelinectrl.so").c_str(), RTLD_NOW);
    ASSERT_NE(library, nullptr) << ::dlerror();
    auto* getFirstPrinter = Symbol<decltype(dllGetFirstPrinter)>(library, "dllGetFirstPrinter");
    auto* getNextPrinter = Symbol<decltype(dllGetNextPrinter)>(library, "dllGetNextPrinter");
    auto* getFirstDrive = Symbol<decltype(dllGetFirstDrive)>(library, "dllGetFirstDrive");
    auto* getNextDrive = Symbol<decltype(dllGetNextDrive)>(library, "dllGetNextDrive");
    auto* createExtDrive = Symbol<decltype(dllCreateExtDrive)>(library, "dllCreateExtDrive");
    ASSERT_TRUE(getFirstPrinter && getNextPrinter && getFirstDrive && getNextDrive && createExtDrive);

    Caller caller;
    // 77 is the context that Caller::On expects back with each event; the result is the number of
    // units found.
    EXPECT_EQ(getFirstPrinter(77, 0, caller.Record(), {}), 1);
    EXPECT_EQ(caller.Names(),
              (std::vector<std::string>{"START", "FOUNDAUTOPRINTER", "FOUNDCOMPORT", "FOUNDDRIVE",
                                        "PROGRESS 0", "PROGRESS 100", "CLOSE"}));

    char name[64] = "untouched";
    std::int32_t type = -1;
    EXPECT_EQ(getNextPrinter(name, sizeof name, &type, 77, {}), 1);
    EXPECT_STREQ(name, "Virtual_publisher");
    EXPECT_EQ(type, 3);
    // The marker is restored so that the call after the last unit can be seen to return 0 without
    // writing to the buffer.
    std::strcpy(name, "untouched");
    EXPECT_EQ(getNextPrinter(name, sizeof name, &type, 77, {}), 0);
    EXPECT_STREQ(name, "untouched");

    const std::string drive = "stdio:" + (root / "disc0.iso").string();
    EXPECT_EQ(getFirstDrive(), 1);
    char driveName[512] = "";
    EXPECT_EQ(getNextDrive(driveName, sizeof driveName), 1);
    EXPECT_EQ(std::string(driveName), drive);
    EXPECT_EQ(getNextDrive(driveName, sizeof driveName), 0);
    // Asking for the first drive again starts the enumeration over after it has run out.
    EXPECT_EQ(getFirstDrive(), 1);
    // A buffer of 8 holds 7 characters and the terminator, here "stdio:" and one character of the
    // path. A cut name still counts as handed out, so the result stays 1.
    EXPECT_EQ(getNextDrive(driveName, 8), 1);
    EXPECT_EQ(std::string(driveName), drive.substr(0, 7));  // cut to the buffer

    // The list holds one drive: index 0 is accepted, while 1 and -1, on either side of it, give 0.
    EXPECT_EQ(createExtDrive(0, 0), 1u);
    EXPECT_EQ(createExtDrive(1, 0), 0u);
    EXPECT_EQ(createExtDrive(-1, 1), 0u);
}

TEST(LoadedLibrary, FindsEveryUnitOfAMultiUnitVirtualMachine) {
    // Two units in one sim-unit, as two units attached to one PC: each its own hub, printer
    // serial, robot port and burners, all in one description file.
    brisquel::test::TempRoot root;
    brisquel::test::PrivateCupsd cupsd;
    ASSERT_TRUE(cupsd.Running()) << cupsd.error();
    ::setenv("CUPS_SERVER", cupsd.Server().c_str(), 1);
    ASSERT_TRUE(cupsd.AddPrinter("First_publisher", "qovas://usb/" + brisquel::sim::VirtualPrinterSerial(1)));
    ASSERT_TRUE(
        cupsd.AddPrinter("Second_publisher", "qovas://usb/" + brisquel::sim::VirtualPrinterSerial(2)));

    // The strings are burner counts: they become "--unit 2 --unit 1", a unit of two burners and a
    // unit of one.
    SimUnits units(root / "units", {"2", "1"});
    const auto& lines = units.Lines();
    ASSERT_EQ(CountStarting(lines, "control="), 2u);
    // 2 + 1 burners. SimUnits stops reading at the second control line, so this count also needs
    // the burner lines to be printed before it.
    ASSERT_EQ(CountStarting(lines, "burner="), 3u);
    ::setenv(brisquel::devices::kDeviceTreeVariable, (root / "units" / "devices.ini").c_str(), 1);

    void* library = ::dlopen((brisquel::test::BuildDir() / "bin" / "librondelinectrl.so").c_str(), RTLD_NOW);
    ASSERT_NE(library, nullptr) << ::dlerror();
    auto* getFirstPrinter = Symbol<decltype(dllGetFirstPrinter)>(library, "dllGetFirstPrinter");
    auto* getNextPrinter = Symbol<decltype(dllGetNextPrinter)>(library, "dllGetNextPrinter");
    ASSERT_TRUE(getFirstPrinter && getNextPrinter);

    Caller caller;
    EXPECT_EQ(getFirstPrinter(77, 0, caller.Record(), {}), 2);  // the units found
    std::vector<std::string> names;
    char name[64];
    std::int32_t type = -1;
    while (getNextPrinter(name, sizeof name, &type, 77, {}) == 1) {
        names.push_back(name);
        EXPECT_EQ(type, 3) << name;
    }
    // Sorted because the test fixes which units are found, not the order in which they are
    // numbered.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"First_publisher", "Second_publisher"}));
    const auto found = caller.Names();
    EXPECT_EQ(std::count(found.begin(), found.end(), "FOUNDCOMPORT"), 2);
    EXPECT_EQ(std::count(found.begin(), found.end(), "FOUNDAUTOPRINTER"), 2);
}

}  // namespace
