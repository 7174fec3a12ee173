/*
 * Checks the queries that device trees offer, using MemoryDeviceTree, which is built straight from
 * a list of nodes. Each node names its parent by id, and the tree answers with pointers to its
 * nodes or null, which the tests reduce to ids for comparison. The order of the nodes matters
 * twice: a parent must come before its children, and siblings are visited as they were declared.
 * The hardware id test needs no tree, just one node with properties.
 */
#include "platform/devices/DeviceTree.h"

#include "platform/devices/MemoryDeviceTree.h"

#include <gtest/gtest.h>

namespace brisquel::devices {
namespace {

DeviceNode Node(std::string id, std::string parent, std::string subsystem = "usb", std::string devtype = "") {
    return {.id = std::move(id),
            .parentId = std::move(parent),
            .subsystem = std::move(subsystem),
            .devtype = std::move(devtype)};
}

// Keeps the order of the pointers, so the comparisons check the order of a result as well as its
// members.
std::vector<std::string> Ids(const std::vector<const DeviceNode*>& nodes) {
    std::vector<std::string> ids;
    for (const auto* node : nodes) ids.push_back(node->id);
    return ids;
}

using Strings = std::vector<std::string>;

// root ─┬ a ─┬ a1
//       │    └ a2 ── a2x
//       ├ b
//       └ c ── c1
// declared so that tree order and declaration order of the leaves differ.
MemoryDeviceTree Sample() {
    return MemoryDeviceTree({Node("root", ""), Node("a", "root"), Node("b", "root"), Node("c", "root"),
                             Node("a1", "a"), Node("c1", "c"), Node("a2", "a"), Node("a2x", "a2")});
}

TEST(DeviceTreeTest, LeavesGoDepthFirstChildrenBeforeSiblings) {
    MemoryDeviceTree tree = Sample();
    ASSERT_EQ(tree.Error(), "");
    // Declaration order would give b, a1, c1, a2x; going down each branch first gives a1, a2x, b,
    // c1. The parentheses around the list keep its commas from splitting the macro's arguments.
    EXPECT_EQ(Ids(tree.Leaves("root")), (Strings{"a1", "a2x", "b", "c1"}));
    EXPECT_EQ(Ids(tree.Leaves("a")), (Strings{"a1", "a2x"}));
    // The second argument is a bound: the walk stops after two leaves and never gets to b.
    EXPECT_EQ(Ids(tree.Leaves("root", 2)), (Strings{"a1", "a2x"}));
    // A node without children is not its own leaf, so asking from b gives the same empty list as
    // asking from an unknown id.
    EXPECT_EQ(Ids(tree.Leaves("b")), Strings{});
    EXPECT_EQ(Ids(tree.Leaves("nothing")), Strings{});
}

TEST(DeviceTreeTest, LeavesAreBoundedByDefault) {
    std::vector<DeviceNode> nodes{Node("hub", "")};
    for (int i = 0; i < 200; ++i) nodes.push_back(Node("leaf" + std::to_string(i), "hub"));
    MemoryDeviceTree tree(std::move(nodes));
    auto leaves = tree.Leaves("hub");
    ASSERT_EQ(leaves.size(), kMaxLeaves);
    // The cut keeps the first leaves in order: of leaf0 to leaf199, the 128 up to leaf127 remain.
    EXPECT_EQ(leaves.back()->id, "leaf127");
}

TEST(DeviceTreeTest, NavigatesParentsChildrenAndSubsystems) {
    MemoryDeviceTree tree({Node("hub", "", "usb", "usb_device"), Node("bridge", "hub", "usb", "usb_device"),
                           Node("if0", "bridge", "usb", "usb_interface"), Node("port", "if0", "usb-serial"),
                           Node("tty", "port", "tty"), Node("lonely-tty", "", "tty")});
    ASSERT_EQ(tree.Nodes().size(), 6u);
    EXPECT_EQ(tree.Find("if0")->devtype, "usb_interface");
    EXPECT_EQ(tree.Find("none"), nullptr);
    EXPECT_EQ(tree.Parent("tty")->id, "port");
    EXPECT_EQ(tree.Parent("hub"), nullptr);
    EXPECT_EQ(Ids(tree.Children("hub")), Strings{"bridge"});
    EXPECT_EQ(Ids(tree.BySubsystem("tty")), (Strings{"tty", "lonely-tty"}));
    // From tty the walk passes port and if0, neither of which has the devtype usb_device, and ends
    // at bridge. The starting node counts too, so bridge finds itself.
    EXPECT_EQ(tree.UsbDeviceAbove("tty")->id, "bridge");
    EXPECT_EQ(tree.UsbDeviceAbove("bridge")->id, "bridge");
    EXPECT_EQ(tree.UsbDeviceAbove("lonely-tty"), nullptr);
}

TEST(DeviceTreeTest, InvalidNodesGiveAnEmptyTreeWithTheReason) {
    // Nodes a and b are valid and come before the fault, yet they are dropped with the rest; there
    // is no partly filled tree.
    MemoryDeviceTree tree({Node("a", ""), Node("b", "a"), Node("c", "d"), Node("d", "")});
    EXPECT_TRUE(tree.Nodes().empty());
    EXPECT_EQ(tree.Find("a"), nullptr);
    EXPECT_NE(tree.Error().find("\"c\" comes before its parent \"d\""), std::string::npos) << tree.Error();
}

TEST(DeviceTreeTest, MemoryTreeRecordsResetsOfKnownNodesOnly) {
    MemoryDeviceTree tree = Sample();
    std::string error;
    EXPECT_TRUE(tree.Reset("a2"));
    EXPECT_TRUE(tree.Reset("a"));
    EXPECT_FALSE(tree.Reset("zz", &error));
    EXPECT_EQ(error, "no device \"zz\"");
    // The refused zz leaves no entry, and the others stand in the order of the calls.
    EXPECT_EQ(tree.Resets(), (Strings{"a2", "a"}));
}

TEST(DeviceTreeTest, UsbHardwareIdIsUpperCaseVendorAndProduct) {
    const struct {
        const char* vendor;
        const char* product;
        const char* expected;
    } cases[] = {
        {"10c4", "ea60", "USB\\VID_10C4&PID_EA60"},
        {"0A1b", "00fF", "USB\\VID_0A1B&PID_00FF"},
        {"10c4", "", ""},
        {"10c", "ea60", ""},
        {"10c4", "ea6g", ""},
    };
    for (const auto& c : cases) {
        DeviceNode node{.id = "x"};
        node.properties.emplace(property::kVendorId, c.vendor);
        // An empty product means that the property is left out altogether, which covers a missing
        // key as opposed to a malformed value such as "ea6g".
        if (*c.product != '\0') node.properties.emplace(property::kModelId, c.product);
        EXPECT_EQ(UsbHardwareId(node), c.expected) << c.vendor << ":" << c.product;
    }
}

}  // namespace
}  // namespace brisquel::devices
