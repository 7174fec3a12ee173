/*
 * Drives a device tree that is read from a description file, through files written into a
 * temporary folder. Load hands back a tree even on failure, so the tests look at Error() and
 * Nodes() together: either nodes and an empty error, or no nodes and a reason. The same tree then
 * answers questions about parents and leaves and runs the reset commands stored with its nodes.
 * The last test reaches the tree through OpenDeviceTree and an environment variable.
 */
#include "platform/devices/DescribedDeviceTree.h"

#include "platform/devices/DeviceDescription.h"
#include "platform/devices/OpenDeviceTree.h"
#include "tests/platform/devices/UnitDescription.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace brisquel::devices {
namespace {

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before a following Load reads it.
void Write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path) << text;
}

TEST(DescribedDeviceTreeTest, LoadsTheFileOrGivesAnEmptyTreeAndTheReason) {
    test::TempRoot root;
    // The added line falls into the last section, the sr node, so the unit keeps its 8 nodes and
    // gains one warning.
    Write(root / "unit.ini", fixture::UnitDescription("", "SER1") + "colour=red\n");
    auto tree = DescribedDeviceTree::Load(root / "unit.ini");
    EXPECT_EQ(tree->Error(), "");
    EXPECT_EQ(tree->Nodes().size(), 8u);
    EXPECT_EQ(tree->Warnings().size(), 1u);
    // The unit as start-up walks it: the hub's leaves, and the USB device above each.
    std::vector<std::string> leaves;
    for (const DeviceNode* leaf : tree->Leaves("hub")) leaves.push_back(leaf->id);
    EXPECT_EQ(leaves, (std::vector<std::string>{"lp", "tty", "sr"}));
    // The walk up from lp passes printer-if, whose devtype is usb_interface, and stops at printer,
    // the node that carries the serial.
    EXPECT_EQ(tree->UsbDeviceAbove("lp")->Property(property::kSerialShort), "SER1");
    EXPECT_EQ(UsbHardwareId(*tree->UsbDeviceAbove("tty")), "USB\\VID_10C4&PID_EA60");
    EXPECT_EQ(tree->Parent("bridge")->id, "hub");

    // A fault in the last node leaves none of the ones before it.
    Write(root / "bad.ini", fixture::UnitDescription("", "SER1") + "vendor=nope\n");
    tree = DescribedDeviceTree::Load(root / "bad.ini");
    EXPECT_TRUE(tree->Nodes().empty());
    EXPECT_NE(tree->Error().find("bad.ini: "), std::string::npos) << tree->Error();
    EXPECT_NE(tree->Error().find("not four hex digits"), std::string::npos) << tree->Error();

    tree = DescribedDeviceTree::Load(root / "missing.ini");
    EXPECT_TRUE(tree->Nodes().empty());
    EXPECT_NE(tree->Error().find("missing.ini"), std::string::npos) << tree->Error();
}

TEST(DescribedDeviceTreeTest, ResetRunsTheNodesCommandOnce) {
    test::TempRoot root;
    const auto log = root / "resets.log";
    // After sh -c and the script, the next argument becomes $0, so "the bridge" is $1 and the log
    // path $2. The blank in $1 checks that an argument stays whole through saving, loading and
    // starting the command. /no/such/program is an absolute path, so the description accepts it
    // and the failure shows at Reset.
    const std::vector<DeviceNode> nodes = {
        {.id = "hub", .subsystem = "usb"},
        {.id = "bridge",
         .parentId = "hub",
         .subsystem = "usb",
         .resetCommand = {"/bin/sh", "-c", "echo \"reset $1\" >> \"$2\"", "sh", "the bridge", log.string()}},
        {.id = "broken",
         .parentId = "hub",
         .subsystem = "usb",
         .resetCommand = {"/bin/sh", "-c", "echo jammed; exit 3"}},
        {.id = "absent", .parentId = "hub", .subsystem = "usb", .resetCommand = {"/no/such/program"}},
    };
    std::string error;
    ASSERT_TRUE(SaveDeviceDescription(root / "tree.ini", nodes, &error)) << error;
    auto tree = DescribedDeviceTree::Load(root / "tree.ini");
    ASSERT_EQ(tree->Error(), "");

    EXPECT_TRUE(tree->Reset("bridge", &error)) << error;
    EXPECT_EQ(ReadAll(log), "reset the bridge\n");
    EXPECT_TRUE(tree->Reset("hub", &error)) << error;  // no command: nothing to do
    EXPECT_EQ(ReadAll(log), "reset the bridge\n");

    EXPECT_FALSE(tree->Reset("broken", &error));
    // The message carries both the exit status and what the command printed, here 3 and "jammed".
    EXPECT_EQ(error, "the reset command of \"broken\" ended with status 3 (jammed)");
    EXPECT_FALSE(tree->Reset("absent", &error));
    EXPECT_NE(error.find("did not start"), std::string::npos) << error;
    EXPECT_FALSE(tree->Reset("unknown", &error));
    EXPECT_EQ(error, "no device \"unknown\"");
}

TEST(DescribedDeviceTreeTest, OpenDeviceTreeTakesTheFileTheVariableNames) {
    test::TempRoot root;
    Write(root / "unit.ini", fixture::UnitDescription("", "SER1"));
    setenv(kDeviceTreeVariable, (root / "unit.ini").c_str(), 1);
    auto tree = OpenDeviceTree();
    // The variable belongs to the whole process, so it is cleared before the first ASSERT, which
    // could leave the test early and let later tests open this file.
    unsetenv(kDeviceTreeVariable);
    ASSERT_NE(dynamic_cast<DescribedDeviceTree*>(tree.get()), nullptr);
    EXPECT_EQ(tree->Nodes().size(), 8u);
    EXPECT_EQ(tree->UsbDeviceAbove("tty")->Property(property::kModelId), "ea60");
}

}  // namespace
}  // namespace brisquel::devices
