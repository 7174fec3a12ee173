// The unit as the device library's start-up finds it: the description file read through the
// device layer, the units file's entry for the model, and sim-unit run as a program whose
// bridge restarts through the reset command of its description.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <regex>
#include <thread>

#include "platform/devices/DescribedDeviceTree.h"
#include "platform/devices/DeviceDescription.h"
#include "platform/devices/OpenDeviceTree.h"
#include "platform/process/ChildProcess.h"
#include "sim/unit/UnitDescription.h"
#include "tests/sim/unit/UnitFixture.h"

namespace brisquel::sim::test {
namespace {

using devices::DeviceNode;

// Checks the device description from two sides: DescribeUnit's result is saved and loaded in this
// process, then sim-unit runs as a child and the file it wrote is loaded. In the program tests a
// waiter thread sits in Wait and gathers the child's key=value lines under a mutex, while the test
// body waits on a condition variable for the control lines before it uses the rest. A loaded tree
// is a picture of the file at that moment, so each bridge reset is followed by a fresh load.
// Cancel has to come before join, because the waiter returns when the child has ended.
std::vector<std::string> Ids(const std::vector<const DeviceNode*>& nodes) {
    std::vector<std::string> ids;
    for (const DeviceNode* node : nodes) ids.push_back(node->id);
    return ids;
}

TEST(UnitDescriptionTest, TheDescriptionGivesTheTopologyStartUpLooksFor) {
    brisquel::test::TempRoot root;
    const std::string units = ReadText(brisquel::test::BuildDir() / "share/brisquel/devicectl/units.ini");
    for (int burners = 1; burners <= kMaxBurners; ++burners) {
        SCOPED_TRACE(std::to_string(burners) + " burners");
        UnitPorts ports{.printerSocket = root / "printer.sock", .robotPort = "/dev/pts/9"};
        for (int i = 0; i < burners; ++i)
            ports.burnerMedia.push_back(root / ("burner" + std::to_string(i)) / "disc");
        // "reset bridge" is one argument with a space in it, so the file must keep the borders
        // between arguments; the comparison of resetCommand below fails if loading splits it in
        // two.
        ports.bridgeReset = {"/usr/bin/sim-unit", "--request", "reset bridge"};
        std::string error;
        ASSERT_TRUE(devices::SaveDeviceDescription(root / "devices.ini", DescribeUnit(ports), &error))
            << error;
        const auto tree = devices::DescribedDeviceTree::Load(root / "devices.ini");
        ASSERT_EQ(tree->Error(), "");
        EXPECT_TRUE(tree->Warnings().empty());

        std::vector<std::string> roots;
        for (const DeviceNode& node : tree->Nodes())
            if (node.parentId.empty()) roots.push_back(node.id);
        EXPECT_EQ(roots, std::vector<std::string>{"hub"});
        // The comparison is of whole vectors, so order counts: two burners must give lp, tty, sr0,
        // sr1.
        std::vector<std::string> leaves{"lp", "tty"};
        for (int i = 0; i < burners; ++i) leaves.push_back("sr" + std::to_string(i));
        EXPECT_EQ(Ids(tree->Leaves("hub")), leaves);

        // The serial and the hardware id are read from the USB device above the leaf, the
        // subsystem and devnode from the leaf itself.
        const DeviceNode* printer = tree->UsbDeviceAbove("lp");
        ASSERT_TRUE(printer);
        EXPECT_EQ(printer->Property(devices::property::kSerialShort), "SIMQOVA0001");
        EXPECT_EQ(tree->Find("lp")->subsystem, "usbmisc");
        EXPECT_EQ(tree->Find("lp")->devnode, ports.printerSocket.string());
        const std::string printerId = devices::UsbHardwareId(*printer);
        // The last digit of the product id is the burner count, so three burners give PID_5103;
        // the bridge's id further down is the same for every count.
        EXPECT_EQ(printerId, "USB\\VID_FFFE&PID_510" + std::to_string(burners));

        const DeviceNode* bridge = tree->UsbDeviceAbove("tty");
        ASSERT_TRUE(bridge);
        EXPECT_EQ(devices::UsbHardwareId(*bridge), "USB\\VID_10C4&PID_EA60");
        EXPECT_EQ(bridge->resetCommand, ports.bridgeReset);
        EXPECT_EQ(tree->Find("tty")->devnode, "/dev/pts/9");

        const auto drives = tree->BySubsystem("block");
        // This has to stop the test on a mismatch, as the loop below indexes drives up to the
        // burner count. It also pairs drives[i] with burnerMedia[i], so the drives must come back
        // in burner order.
        ASSERT_EQ(drives.size(), static_cast<std::size_t>(burners));
        for (int i = 0; i < burners; ++i) {
            EXPECT_EQ(drives[i]->Property(devices::property::kCdrom), "1");
            EXPECT_EQ(drives[i]->devnode, "stdio:" + ports.burnerMedia[i].string());
            EXPECT_TRUE(tree->UsbDeviceAbove(drives[i]->id)->IsUsbDevice());
        }

        // The units file knows this model, with as many burners, found by topology.
        const std::regex entry("printer=" + std::regex_replace(printerId, std::regex(R"([\\&])"), R"(\$&)") +
                               R"(\nburners=)" + std::to_string(burners) + R"(\ndiscovery=tree\n)");
        // The id is escaped before it goes into the pattern: USB\VID_FFFE&PID_5101 becomes
        // USB\\VID_FFFE\&PID_5101, so the backslash is matched as itself. The three keys must
        // stand on consecutive lines in this order, and the line break after the count keeps
        // burners=1 from matching burners=10.
        EXPECT_TRUE(std::regex_search(units, entry)) << units;
    }
}

// sim-unit as a program: the paths it serves, requests from the command line, and the
// bridge's reset run by the device layer as start-up runs it.
TEST(SimUnitProgramTest, ServesItsPathsAndRestartsItsBridgeOnRequest) {
    brisquel::test::TempRoot root;
    const std::string program = (brisquel::test::BuildDir() / "bin/sim-unit").string();
    process::ChildProcess unit;
    process::Result failure;
    ASSERT_TRUE(
        unit.Start({program, {"--folder", (root / "unit").string(), "--action-ms", "5"}, {}}, &failure))
        << failure.error;
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, std::string> paths;
    std::thread waiter([&] {
        unit.Wait([&](std::string_view line) {
            // The split is at the first equals sign, so a path that contains one stays whole;
            // lines without any are skipped.
            const auto equals = line.find('=');
            if (equals == std::string_view::npos) return;
            std::lock_guard lock(mutex);
            paths[std::string(line.substr(0, equals))] = line.substr(equals + 1);
            changed.notify_all();
        });
    });
    {
        std::unique_lock lock(mutex);
        // The predicate is tested before the first sleep, so a control line that came earlier is
        // not missed. The checks below rely on the other paths having been printed by then.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return paths.count("control"); }));
    }
    EXPECT_EQ(paths["description"], (root / "unit/devices.ini").string());
    EXPECT_EQ(paths["printer"], (root / "unit/printer.sock").string());
    EXPECT_EQ(paths["burner"], (root / "unit/burner0").string());

    // Runs the program a second time as a client of the unit in that folder. The reply's lines are
    // joined without breaks, and the exit code tells the outcome: 0 for an accepted request, 1 for
    // a refused one such as "load middle 3".
    auto request = [&](const std::string& text) {
        std::string reply;
        const auto result =
            process::Run({program, {"--folder", (root / "unit").string(), "--request", text}, {}},
                         [&](std::string_view line) { reply += line; });
        return std::make_pair(result.exitCode, reply);
    };
    EXPECT_EQ(request("load left 3"), std::make_pair(0, std::string("{\"ok\":true}")));
    EXPECT_EQ(request("load middle 3").first, 1);
    const auto state = request("state");
    EXPECT_EQ(state.first, 0);
    EXPECT_NE(state.second.find("\"left\":[1,2,3]"), std::string::npos) << state.second;
    EXPECT_NE(state.second.find("\"version\":386"), std::string::npos) << state.second;

    // Start-up reads the file the variable names, finds the robot's port below the bridge,
    // and restarts the bridge: the port goes away and a working one is described again.
    setenv(devices::kDeviceTreeVariable, paths["description"].c_str(), 1);
    // The variable is set just for this call and removed right after it, so later tests in the
    // same process do not pick up this unit's description.
    auto tree = devices::OpenDeviceTree();
    unsetenv(devices::kDeviceTreeVariable);
    ASSERT_EQ(tree->Error(), "");
    ASSERT_TRUE(tree->Find("tty"));
    EXPECT_EQ(tree->Find("tty")->devnode, paths["robot"]);
    std::string error;
    ASSERT_TRUE(tree->Reset("bridge", &error)) << error;
    // The tree in hand still names the port from before the reset, so the file is read again. The
    // new name is not compared with the old one; what counts is that the port it names can be
    // opened.
    tree = devices::DescribedDeviceTree::Load(paths["description"]);
    ASSERT_TRUE(tree->Find("tty"));
    const std::string port = tree->Find("tty")->devnode;
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
    const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << port;
    if (fd >= 0) ::close(fd);

    unit.Cancel();
    waiter.join();
    // The join above means the child is gone, so its control socket must have been removed on the
    // way out.
    EXPECT_FALSE(std::filesystem::exists(root / "unit/control.sock"));
}

// Several units in one program: one description with a hub per unit, each unit its own
// serial, ports and control socket; a bridge reset of one unit leaves the others described
// as they were.
TEST(SimUnitProgramTest, ServesSeveralUnitsInOneDescription) {
    brisquel::test::TempRoot root;
    const std::string program = (brisquel::test::BuildDir() / "bin/sim-unit").string();
    // Five burners on one unit, and below it six units, are refused at start-up with exit code 2,
    // which differs from the 1 of a refused request.
    EXPECT_EQ(process::Run({program, {"--folder", (root / "x").string(), "--unit", "5"}, {}},
                           [](std::string_view) {})
                  .exitCode,
              2);
    std::vector<std::string> six = {"--folder", (root / "x").string()};
    for (int i = 0; i < 6; ++i) six.insert(six.end(), {"--unit", "1"});
    EXPECT_EQ(process::Run({program, six, {}}, [](std::string_view) {}).exitCode, 2);

    process::ChildProcess unit;
    process::Result failure;
    // Three units with 4, 1 and 2 burners. "--left 2" stands after the last --unit but loads every
    // unit: the state of each is checked for discs 1 and 2 in its left basket.
    ASSERT_TRUE(unit.Start(
        {program,
         {"--folder", (root / "units").string(), "--unit", "4", "--unit", "1", "--unit", "2", "--left", "2"},
         {}},
        &failure))
        << failure.error;
    std::mutex mutex;
    std::condition_variable changed;
    // A list and not a map by key, because burner= and control= come once per unit or burner and a
    // map would keep only the last of them.
    std::vector<std::string> lines;
    std::thread waiter([&] {
        unit.Wait([&](std::string_view line) {
            std::lock_guard lock(mutex);
            lines.emplace_back(line);
            changed.notify_all();
        });
    });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::count_if(lines.begin(), lines.end(),
                                 [](auto& l) { return l.starts_with("control="); }) == 3;
        }));
    }
    EXPECT_EQ(lines[0], "description=" + (root / "units/devices.ini").string());
    // 4 + 1 + 2 burners over the three units.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](auto& l) { return l.starts_with("burner="); }), 7);

    auto tree = devices::DescribedDeviceTree::Load(root / "units/devices.ini");
    ASSERT_EQ(tree->Error(), "");
    std::vector<std::string> roots;
    for (const DeviceNode& node : tree->Nodes())
        if (node.parentId.empty()) roots.push_back(node.id);
    // Node ids carry the prefix "unit1/", while the units' folders are named "unit-1", with a
    // hyphen; the loop below needs both forms.
    EXPECT_EQ(roots, (std::vector<std::string>{"unit1/hub", "unit2/hub", "unit3/hub"}));
    const int burners[] = {4, 1, 2};
    for (int u = 1; u <= 3; ++u) {
        const std::string p = "unit" + std::to_string(u) + "/";
        const DeviceNode* printer = tree->UsbDeviceAbove(p + "lp");
        ASSERT_TRUE(printer);
        EXPECT_EQ(printer->Property(devices::property::kSerialShort), VirtualPrinterSerial(u));
        EXPECT_EQ(devices::UsbHardwareId(*printer), "USB\\VID_FFFE&PID_510" + std::to_string(burners[u - 1]));
        EXPECT_EQ(tree->Find(p + "lp")->devnode,
                  (root / "units" / ("unit-" + std::to_string(u)) / "printer.sock").string());
        // The printer and the robot's port are two leaves, the burners the rest: unit 1 has 2 + 4
        // = 6.
        EXPECT_EQ(tree->Leaves(p + "hub").size(), 2u + static_cast<std::size_t>(burners[u - 1]));
        const std::string state = [&] {
            std::string reply;
            process::Run({program,
                          {"--folder", (root / "units" / ("unit-" + std::to_string(u))).string(), "--request",
                           "state"},
                          {}},
                         [&](std::string_view line) { reply += line; });
            return reply;
        }();
        EXPECT_NE(state.find("\"left\":[1,2]"), std::string::npos) << state;
    }

    // Copied as strings before the reset, since the tree they come from is replaced below.
    const std::string firstTty = tree->Find("unit1/tty")->devnode;
    const std::string secondTty = tree->Find("unit2/tty")->devnode;
    std::string error;
    ASSERT_TRUE(tree->Reset("unit2/bridge", &error)) << error;
    tree = devices::DescribedDeviceTree::Load(root / "units/devices.ini");
    ASSERT_EQ(tree->Error(), "");
    EXPECT_EQ(tree->Find("unit1/tty")->devnode, firstTty);
    ASSERT_TRUE(tree->Find("unit2/tty"));
    const std::string port = tree->Find("unit2/tty")->devnode;
    const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The old port appears only in the message: the new one may have the same name, so a
    // difference is not demanded.
    EXPECT_GE(fd, 0) << port << " (was " << secondTty << ")";
    if (fd >= 0) ::close(fd);
    EXPECT_TRUE(tree->Find("unit3/tty"));

    unit.Cancel();
    waiter.join();
}

}  // namespace
}  // namespace brisquel::sim::test
