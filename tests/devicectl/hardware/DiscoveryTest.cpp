/*
 * Checks how units, their bridges and their drives are found, using a scripted device tree in
 * place of real hardware. Each test that needs a tree builds a list of nodes and gives it to a
 * Machine, which refreshes a CHardware from it. The test then asks for ids, paths or restarts and
 * compares the answers, with the resets and trace lines collected on the side. The drive list
 * tests also fill a DriveTable from that CHardware.
 */
#include <gtest/gtest.h>

#include "devicectl/hardware/CHardware.h"
#include "devicectl/hardware/DriveTable.h"
#include "tests/devicectl/hardware/TreeFixture.h"

namespace {

using namespace rondelinectrl;
using namespace hardwaretest;

// The three vectors are declared before the hardware because its callbacks use them: they exist
// before it is built and outlive it. The callbacks hold the Machine's own address, so a Machine
// must stay where it was made.
struct Machine {
    std::vector<DeviceNode> nodes;
    std::vector<std::string> resets;
    std::vector<std::string> trace;
    CHardware hardware{[this] { return std::make_unique<ScriptedTree>(nodes, &resets); },
                       [this](std::string_view t) { trace.emplace_back(t); }};
    explicit Machine(std::vector<DeviceNode> n) : nodes(std::move(n)) { hardware.Refresh(); }
};

TEST(Discovery, TreeFindsTheUnitsOwnBridgeAndDrives) {
    // The units differ in drive count and serial number, so a bridge or drive credited to the
    // wrong unit changes the expected values.
    const UnitLayout a{.name = "a", .drives = 2, .serial = "SA"};
    const UnitLayout b{.name = "b", .drives = 1, .serial = ""};
    Machine m(Nodes({a, b}));
    const auto interfaces = m.hardware.PrinterInterfaces();
    ASSERT_EQ(interfaces.size(), 2u);

    UnitDeviceIds ids;
    // The return value is the number of drives found for the unit.
    EXPECT_EQ(m.hardware.GetUSBDeviceIDs(interfaces[0], &ids), 2);
    EXPECT_EQ(ids.printerHardwareId, "USB\\VID_FFFE&PID_5101");
    EXPECT_EQ(ids.printerDeviceId, "SA");
    EXPECT_EQ(ids.bridgeDeviceId, "a/bridge");
    EXPECT_EQ(ids.restartDeviceId, "a/bridge");
    EXPECT_EQ(ids.driveDeviceIds, (std::vector<std::string>{DriveId(a, 0), DriveId(a, 1)}));
    EXPECT_EQ(ids.driveHardwareIds[0], "USB\\VID_FFFE&PID_5110");

    // Without a serial number the printer is known by its lp node.
    EXPECT_EQ(m.hardware.GetUSBDeviceIDs(interfaces[1], &ids), 1);
    EXPECT_EQ(ids.printerDeviceId, "/dev/usb/lp-b");
    EXPECT_EQ(ids.bridgeDeviceId, "b/bridge");
    // The same ids object held unit a's two drives before, so a list of exactly one drive also
    // shows that a call replaces the old entries.
    EXPECT_EQ(ids.driveDeviceIds, (std::vector<std::string>{DriveId(b, 0)}));

    EXPECT_TRUE(m.hardware.GetDeviceIDs(interfaces[0], "USB\\VID_FFFE&PID_5101"));
    // The interface is the same as in the line before; only the hardware id differs, and that is
    // enough to refuse it.
    EXPECT_FALSE(m.hardware.GetDeviceIDs(interfaces[0], "USB\\VID_FFFE&PID_5102"));
    EXPECT_EQ(m.hardware.BridgeCount(), 2u);
}

TEST(Discovery, TreeCountsEveryDriveButHandsOutFour) {
    const UnitLayout a{.name = "a", .drives = 6};
    Machine m(Nodes({a}));
    UnitDeviceIds ids;
    // The return value counts all six drives while the list stops at four. Drives 4 and 5 are left
    // out, and the last trace line names drive 5.
    EXPECT_EQ(m.hardware.GetUSBDeviceIDs(m.hardware.PrinterInterfaces()[0], &ids), 6);
    EXPECT_EQ(ids.driveDeviceIds.size(), 4u);
    EXPECT_EQ(m.trace.back(),
              "CHardware::GetUSBDeviceIDs: more than 4 drives, " + DriveId(a, 5) + " left out");
}

TEST(Discovery, TreeLooksAtNoMoreThan128Leaves) {
    // 130 leaves below the hub: the bridge hangs after them and is not reached.
    std::vector<DeviceNode> nodes;
    nodes.push_back(Usb("hub", "", "fffe", "5100"));
    DeviceNode printer = Usb("hub/printer", "hub", "fffe", "5100");
    printer.properties["ID_SERIAL_SHORT"] = "S";
    nodes.push_back(printer);
    nodes.push_back({.id = "hub/printer/lp0", .parentId = "hub/printer", .subsystem = "usbmisc"});
    // The order of the list matters: the printer comes before these fillers and the bridge after
    // them, so the limit falls between the two.
    for (int i = 0; i < 129; ++i) nodes.push_back(Usb("hub/x" + std::to_string(i), "hub", "1111", "2222"));
    nodes.push_back(Usb("hub/bridge", "hub", "10c4", "ea60"));
    Machine m(nodes);
    UnitDeviceIds ids;
    // Reaching the limit is not an error. The call returns 0 because it met no drive, and it keeps
    // the printer it had already found.
    EXPECT_EQ(m.hardware.GetUSBDeviceIDs("hub/printer/lp0", &ids), 0);
    EXPECT_EQ(ids.printerDeviceId, "S");
    EXPECT_EQ(ids.bridgeDeviceId, "");
    EXPECT_EQ(m.trace.back(),
              "CHardware::GetUSBDeviceIDs: more than 128 devices below hub, the rest left out");
}

TEST(Discovery, SystemWideTakesTheBridgeAndTheDrivesOfTheModel) {
    // The unit has no drives of its own, so a drive in the result can only come from the nodes
    // added below.
    std::vector<DeviceNode> nodes = Nodes({UnitLayout{.name = "a", .drives = 0}});
    // Two drives elsewhere on the PC, one of the unit's model.
    nodes.push_back({.id = "ata/sr5",
                     .subsystem = "block",
                     .devnode = "/dev/sr5",
                     .properties = {{"ID_CDROM", "1"}, {"ID_MODEL", "DVD_RW_AD-5170A"}}});
    nodes.push_back({.id = "ata/sr6",
                     .subsystem = "block",
                     .devnode = "/dev/sr6",
                     .properties = {{"ID_CDROM", "1"}, {"ID_MODEL", "Other drive"}}});
    Machine m(nodes);
    UnitDeviceIds ids;
    const auto lp = m.hardware.PrinterInterfaces()[0];
    // Part of the model name is enough: "DVD_RW" picks "DVD_RW_AD-5170A" and passes over "Other
    // drive".
    EXPECT_EQ(m.hardware.GetDeviceIDs(lp, "DVD_RW", &ids), 1);
    EXPECT_EQ(ids.printerDeviceId, "SER-u0");
    EXPECT_EQ(ids.bridgeDeviceId, "a/bridge");
    EXPECT_EQ(ids.driveDeviceIds, (std::vector<std::string>{"ata/sr5"}));
    EXPECT_EQ(ids.driveHardwareIds, (std::vector<std::string>{"DVD_RW_AD-5170A"}));
    // Without a drive model no drive is the unit's.
    EXPECT_EQ(m.hardware.GetDeviceIDs(lp, "", &ids), 0);
    // An unknown interface gives -1, which keeps it apart from the 0 of a known unit without
    // drives.
    EXPECT_EQ(m.hardware.GetDeviceIDs("no such interface", "DVD", &ids), -1);
}

TEST(Discovery, FindsThePortAndRestartsExactlyTheBridge) {
    const UnitLayout a{.name = "a"}, b{.name = "b"};
    Machine m(Nodes({a, b}));
    EXPECT_EQ(m.hardware.FindDevicePath("b/bridge"), TtyPath(b));
    // The beginning of a bridge's id is not enough to find its port, and neither is an empty id.
    EXPECT_EQ(m.hardware.FindDevicePath("b"), "");
    EXPECT_EQ(m.hardware.FindDevicePath(""), "");
    EXPECT_TRUE(m.hardware.Restart("b/bridge"));
    EXPECT_FALSE(m.hardware.Restart("gone"));
    m.hardware.RestartDevice("a/bridge");
    // The failed restart of "gone" leaves no entry, and the two real ones reach just the bridge
    // they name, in the order of the calls.
    EXPECT_EQ(m.resets, (std::vector<std::string>{"b/bridge", "a/bridge"}));
}

TEST(Discovery, ClassifiesNodesBySubsystem) {
    // The four nodes form two pairs that share a subsystem, so the subsystem alone doesn't decide.
    // The optical drive differs from the disk by its ID_CDROM property, and lp3 differs from
    // hiddev0 by its name.
    DeviceNode cd{
        .id = "x/sr0", .subsystem = "block", .devnode = "/dev/sr0", .properties = {{"ID_CDROM", "1"}}};
    DeviceNode disk{.id = "x/sda", .subsystem = "block", .devnode = "/dev/sda"};
    DeviceNode lp{.id = "x/usbmisc/lp3", .subsystem = "usbmisc"};
    DeviceNode hid{.id = "x/usbmisc/hiddev0", .subsystem = "usbmisc"};
    EXPECT_TRUE(CHardware::IsStorageDevice(cd));
    EXPECT_FALSE(CHardware::IsStorageDevice(disk));
    EXPECT_TRUE(CHardware::IsPrinterDevice(lp));
    EXPECT_FALSE(CHardware::IsPrinterDevice(hid));
    EXPECT_EQ(CHardware::GetVolumePath(cd), "/dev/sr0");
}

TEST(DriveList, ListsEveryOpticalDriveOnceByItsPath) {
    const UnitLayout a{.name = "a", .drives = 2}, b{.name = "b", .drives = 1};
    Machine m(Nodes({a, b}));
    DriveTable table;
    table.UpdateDriveIDs(m.hardware, {}, {});
    EXPECT_EQ(table.Count(), 3);
    // Entries keep the order of the nodes: unit a's drives take 0 and 1, and unit b's only drive
    // takes 2.
    EXPECT_EQ(table.Find(DriveId(b, 0)), 2);
    EXPECT_EQ(table.Find("b/drive0"), -1);
    EXPECT_EQ(table.Entry(1)->record.deviceName, DrivePath(a, 1));
    // With three entries the last index is 2, so 3 is the first one past the end and gives null.
    EXPECT_EQ(table.Entry(3), nullptr);
    // First returns the number of drives and sets the walk back to the beginning; Next then hands
    // out one path per call until it returns false.
    EXPECT_EQ(table.First(), 3);
    std::vector<std::string> names;
    std::string name;
    while (table.Next(&name)) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{DrivePath(a, 0), DrivePath(a, 1), DrivePath(b, 0)}));
    // A finished walk stays finished until First is called again.
    EXPECT_FALSE(table.Next(&name));
    EXPECT_EQ(table.First(), 3);
    EXPECT_TRUE(table.Next(&name));
    EXPECT_EQ(name, DrivePath(a, 0));
}

TEST(DriveList, HoldsAtMost256Drives) {
    std::vector<DeviceNode> nodes;
    // Makes sr0 to sr257, two more than the table holds.
    for (int i = 0; i < 258; ++i)
        nodes.push_back({.id = "sr" + std::to_string(i),
                         .subsystem = "block",
                         .devnode = "/dev/sr" + std::to_string(i),
                         .properties = {{"ID_CDROM", "1"}}});
    Machine m(nodes);
    DriveTable table;
    std::vector<std::string> trace;
    table.UpdateDriveIDs(m.hardware, {}, [&](std::string_view t) { trace.emplace_back(t); });
    EXPECT_EQ(table.Count(), 256);
    // The last place has index 255, so sr255 is the last drive kept and sr256 the first one left
    // out.
    EXPECT_EQ(table.Find("sr255"), 255);
    EXPECT_EQ(table.Find("sr256"), -1);
    EXPECT_EQ(trace.back(), "UpdateDriveIDs: more than 256 optical drives, sr257 left out");
}

}  // namespace
