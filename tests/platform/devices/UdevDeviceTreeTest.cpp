/*
 * Asks the real udev of the machine for its devices and checks rules that hold whatever is plugged
 * in. The nodes come from Enumerate and go through the same queries as in other trees, with ids
 * that are paths below /sys/. The remaining tests cover the choice OpenDeviceTree makes without
 * its variable, and the building of a usbfs path from a bus and a device number.
 */
#include "platform/devices/UdevDeviceTree.h"

#include "platform/devices/OpenDeviceTree.h"
#include "platform/devices/UsbReset.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace brisquel::devices {
namespace {

// Nothing is assumed about the devices of the build machine, only that udev can be asked
// and what it gives forms a tree of the wanted kinds.
TEST(UdevDeviceTreeTest, EnumeratesTheMachine) {
    auto tree = UdevDeviceTree::Enumerate();
    ASSERT_EQ(tree->Error(), "");
    EXPECT_LE(tree->Nodes().size(), kMaxNodes);
    for (const auto& node : tree->Nodes()) {
        SCOPED_TRACE(node.id);
        EXPECT_TRUE(node.id.starts_with("/sys/"));
        // An empty parentId marks a root; a node that names a parent must have it in the tree.
        if (!node.parentId.empty()) {
            EXPECT_NE(tree->Find(node.parentId), nullptr);
        }
        if (node.subsystem == "tty") {
            EXPECT_NE(tree->Parent(node.id), nullptr);
        }
        if (node.subsystem == "block") {
            EXPECT_EQ(node.Property(property::kCdrom), "1");
        }
        if (node.IsUsbDevice()) {
            EXPECT_TRUE(
                UsbDevicePath(node.Property(property::kBusNumber), node.Property(property::kDeviceNumber)));
        }
    }
    std::string error;
    EXPECT_FALSE(tree->Reset("/sys/devices/none", &error));
    for (const auto& node : tree->Nodes()) {
        // Nodes that are USB devices are passed over, because Reset could act on real hardware
        // here. One refused node is enough, hence the break.
        if (node.IsUsbDevice()) continue;
        EXPECT_FALSE(tree->Reset(node.id, &error));
        EXPECT_EQ(error, node.id + " is not a USB device");
        break;
    }
}

TEST(UdevDeviceTreeTest, OpenDeviceTreeAsksUdevWithoutTheVariable) {
    // A value inherited from the environment would make OpenDeviceTree read a description file
    // instead.
    unsetenv(kDeviceTreeVariable);
    auto tree = OpenDeviceTree();
    EXPECT_NE(dynamic_cast<UdevDeviceTree*>(tree.get()), nullptr);
    EXPECT_EQ(tree->Error(), "");
}

TEST(UsbResetTest, UsbfsPathComesFromTheNumbersOnly) {
    // Numbers are padded to three digits, so 3 and 003 name the same path. Zero, four digits, a
    // sign, a blank or other text is refused, which keeps strings like "../../sda" out of the
    // path.
    const struct {
        const char* bus;
        const char* device;
        const char* expected;  // "" when refused
    } cases[] = {
        {"3", "7", "/dev/bus/usb/003/007"},
        {"12", "127", "/dev/bus/usb/012/127"},
        {"003", "007", "/dev/bus/usb/003/007"},
        {"", "7", ""},
        {"3", "../../sda", ""},
        {"0", "7", ""},
        {"1000", "7", ""},
        {"3 ", "7", ""},
        {"-3", "7", ""},
    };
    for (const auto& c : cases) {
        auto path = UsbDevicePath(c.bus, c.device);
        EXPECT_EQ(path ? path->string() : "", c.expected) << c.bus << "/" << c.device;
    }
}

}  // namespace
}  // namespace brisquel::devices
