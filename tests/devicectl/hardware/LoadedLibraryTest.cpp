// The start-up of the loaded library on the virtual unit's description: the robot controller
// on a real pseudo-terminal (sim-robot), the printer's queue in a private scheduler.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "devicectl/exports/ExportCatalogue.h"
#include "platform/devices/DeviceDescription.h"
#include "platform/devices/OpenDeviceTree.h"
#include "sim/unit/UnitDescription.h"
#include "tests/devicectl/hardware/StartupRig.h"
#include "tests/support/PrivateCupsd.h"
#include "tests/support/TempRoot.h"

extern char** environ;

namespace {

using namespace hardwaretest;

// A program of the build whose first lines of output are read until `enough` says so;
// stopped with SIGTERM at the end.
class Spawned {
public:
    Spawned(const std::string& name, std::vector<std::string> args,
            const std::function<bool(const std::vector<std::string>&)>& enough) {
        const std::string path = (brisquel::test::BuildDir() / "bin" / name).string();
        args.insert(args.begin(), path);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        std::string line;
        char c;
        pollfd p{out[0], POLLIN, 0};
        while (!enough(lines_) && ::poll(&p, 1, 10000) > 0 && ::read(out[0], &c, 1) == 1) {
            if (c != '\n') {
                line += c;
                continue;
            }
            lines_.push_back(line);
            line.clear();
        }
        ::close(out[0]);
    }
    ~Spawned() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    pid_t pid_ = -1;
    std::vector<std::string> lines_;
};

std::size_t CountStarting(const std::vector<std::string>& lines, std::string_view start) {
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); }));
}

// sim-robot on its pseudo-terminal: the one line it prints names it.
class SimRobot : public Spawned {
public:
    explicit SimRobot(const char* version)
        : Spawned("sim-robot", {"--version", version}, [](auto& lines) { return !lines.empty(); }) {}
    std::string Pty() const { return Lines().empty() ? std::string() : Lines().front(); }
};

// sim-unit serving several units, read until each unit's control line.
class SimUnits : public Spawned {
public:
    SimUnits(const std::filesystem::path& folder, const std::vector<std::string>& burners)
        : Spawned("sim-unit", Arguments(folder, burners),
                  [n = burners.size()](auto& lines) { return CountStarting(lines, "control=") == n; }) {}

private:
    static std::vector<std::string> Arguments(const std::filesystem::path& folder,
                                              const std::vector<std::string>& burners) {
        std::vector<std::string> args = {"--folder", folder.string()};
        for (const auto& b : burners) args.insert(args.end(), {"--unit", b});
        return args;
    }
};

template <class F>
F* Symbol(void* library, const char* name) {
    return reinterpret_cast<F*>(::dlsym(library, name));
}

TEST(LoadedLibrary, FindsTheDescribedUnitOnAPseudoTerminalAndItsQueue) {
    brisquel::test::TempRoot root;
    brisquel::test::PrivateCupsd cupsd;
    ASSERT_TRUE(cupsd.Running()) << cupsd.error();
    ::setenv("CUPS_SERVER", cupsd.Server().c_str(), 1);
    ASSERT_TRUE(cupsd.AddPrinter("Elsewhere", "file:///dev/null"));
    ASSERT_TRUE(cupsd.AddPrinter("Virtual_publisher",
                                 std::string("qovas://usb/") + brisquel::sim::kVirtualPrinterSerial));

    SimRobot robot("0x0182");
    ASSERT_FALSE(robot.Pty().empty());
    brisquel::sim::UnitPorts ports;
    ports.printerSocket = root / "printer.sock";
    ports.robotPort = robot.Pty();
    ports.burnerMedia = {root / "disc0.iso"};
    std::ofstream(ports.burnerMedia[0]).put('\0');
    const auto description = root / "unit.tree";
    std::string error;
    ASSERT_TRUE(
        brisquel::devices::SaveDeviceDescription(description, brisquel::sim::DescribeUnit(ports), &error))
        << error;
    ::setenv(brisquel::devices::kDeviceTreeVariable, description.c_str(), 1);

    void* library = ::dlopen((brisquel::test::BuildDir() / "bin" / "librondelinectrl.so").c_str(), RTLD_NOW);
    ASSERT_NE(library, nullptr) << ::dlerror();
    auto* getFirstPrinter = Symbol<decltype(dllGetFirstPrinter)>(library, "dllGetFirstPrinter");
    auto* getNextPrinter = Symbol<decltype(dllGetNextPrinter)>(library, "dllGetNextPrinter");
    auto* getFirstDrive = Symbol<decltype(dllGetFirstDrive)>(library, "dllGetFirstDrive");
    auto* getNextDrive = Symbol<decltype(dllGetNextDrive)>(library, "dllGetNextDrive");
    auto* createExtDrive = Symbol<decltype(dllCreateExtDrive)>(library, "dllCreateExtDrive");
    ASSERT_TRUE(getFirstPrinter && getNextPrinter && getFirstDrive && getNextDrive && createExtDrive);

    Caller caller;
    EXPECT_EQ(getFirstPrinter(77, 0, caller.Record(), {}), 1);
    EXPECT_EQ(caller.Names(),
              (std::vector<std::string>{"START", "FOUNDAUTOPRINTER", "FOUNDCOMPORT", "FOUNDDRIVE",
                                        "PROGRESS 0", "PROGRESS 100", "CLOSE"}));

    char name[64] = "untouched";
    std::int32_t type = -1;
    EXPECT_EQ(getNextPrinter(name, sizeof name, &type, 77, {}), 1);
    EXPECT_STREQ(name, "Virtual_publisher");
    EXPECT_EQ(type, 3);
    std::strcpy(name, "untouched");
    EXPECT_EQ(getNextPrinter(name, sizeof name, &type, 77, {}), 0);
    EXPECT_STREQ(name, "untouched");

    const std::string drive = "stdio:" + ports.burnerMedia[0].string();
    EXPECT_EQ(getFirstDrive(), 1);
    char driveName[512] = "";
    EXPECT_EQ(getNextDrive(driveName, sizeof driveName), 1);
    EXPECT_EQ(std::string(driveName), drive);
    EXPECT_EQ(getNextDrive(driveName, sizeof driveName), 0);
    EXPECT_EQ(getFirstDrive(), 1);
    EXPECT_EQ(getNextDrive(driveName, 8), 1);
    EXPECT_EQ(std::string(driveName), drive.substr(0, 7));  // cut to the buffer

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

    SimUnits units(root / "units", {"2", "1"});
    const auto& lines = units.Lines();
    ASSERT_EQ(CountStarting(lines, "control="), 2u);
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
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"First_publisher", "Second_publisher"}));
    const auto found = caller.Names();
    EXPECT_EQ(std::count(found.begin(), found.end(), "FOUNDCOMPORT"), 2);
    EXPECT_EQ(std::count(found.begin(), found.end(), "FOUNDAUTOPRINTER"), 2);
}

}  // namespace
