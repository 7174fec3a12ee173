/*
 * Checks the text form of a device tree in both directions. ParseDeviceDescription turns text into
 * nodes, with an error for a refused text and warnings for things it can pass over;
 * WriteDeviceDescription applies matching rules to nodes and returns text or an error. The
 * round-trip test joins the two and also compares the text with what SaveDeviceDescription puts on
 * disk. Reset commands have a quoting of their own, tested through SplitCommand and JoinCommand.
 */
#include "platform/devices/DeviceDescription.h"

#include "platform/devices/DeviceTree.h"
#include "tests/platform/devices/UnitDescription.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace brisquel::devices {
namespace {

// Builds sections n0, n1 and so on with distinct ids and no parent, so the number of nodes is the
// one limit such a text can break.
std::string Nodes(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += "[node n" + std::to_string(i) + "]\nsubsystem=usb\n";
    return text;
}

// One text and its expected outcome. A null errorPart selects the success checks on both counts;
// otherwise errorPart must occur in the error and the counts are not looked at.
struct ParseCase {
    const char* name;
    std::string text;
    std::size_t nodes;      // on success
    std::size_t warnings;   // on success
    const char* errorPart;  // nullptr: must be accepted
};

TEST(DeviceDescriptionTest, AcceptsWholeTreesAndRefusesMalformedOnes) {
    const std::string a = "[node a]\nsubsystem=usb\n";
    const ParseCase cases[] = {
        {"one unit", fixture::UnitDescription("", "SER1"), 8, 0, nullptr},
        {"two units", fixture::UnitDescription("u1-", "SER1") + fixture::UnitDescription("u2-", "SER2"), 16,
         0, nullptr},
        {"unknown key kept, warned", a + "colour=red\n", 1, 1, nullptr},
        {"other section left aside", "[settings]\nx=1\n" + a, 1, 1, nullptr},
        {"empty value counts as not given", a + "serial=\n", 1, 0, nullptr},
        {"1024 nodes", Nodes(1024), 1024, 0, nullptr},
        {"value of 1024 bytes", a + "model=" + std::string(1024, 'm') + "\n", 1, 0, nullptr},
        {"parent after child", "[node b]\nparent=a\n" + a, 0, 0, "comes before its parent \"a\""},
        {"cycle", "[node a]\nparent=b\n[node b]\nparent=a\n", 0, 0, "comes before its parent"},
        {"own parent", "[node a]\nparent=a\n", 0, 0, "is its own parent"},
        {"unknown parent", "[node a]\nparent=z\n", 0, 0, "unknown parent \"z\""},
        {"duplicate id", a + a, 0, 0, "\"a\" is used twice"},
        {"1025 nodes", Nodes(1025), 0, 0, "more than 1024 nodes"},
        {"over-long value", a + "serial=" + std::string(1025, 's') + "\n", 0, 0, "longer than 1024 bytes"},
        {"over-long id", "[node " + std::string(513, 'i') + "]\n", 0, 0, "longer than 512 bytes"},
        {"key given twice", a + "devnode=/dev/a\ndevnode=/dev/b\n", 0, 0, "gives devnode twice"},
        {"line that is no entry", a + "garbage\n", 0, 0, "line 3:"},
        {"vendor not hex", a + "vendor=10g4\n", 0, 0, "not four hex digits"},
        {"product too short", a + "product=ea6\n", 0, 0, "not four hex digits"},
        {"cdrom not 0 or 1", a + "cdrom=yes\n", 0, 0, "not 0 or 1"},
        {"control character", a + "model=a\tb\n", 0, 0, "control character"},
        {"reset by a relative program", a + "reset=sim-control reset\n", 0, 0, "not an absolute path"},
        {"reset with an open quote", a + "reset=/bin/true \"x\n", 0, 0, "quote is not closed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        std::vector<std::string> warnings;
        auto nodes = ParseDeviceDescription(c.text, &error, &warnings);
        // An accepted text must also give exactly the expected number of warnings, so a new
        // warning on a plain unit fails here as well.
        if (c.errorPart == nullptr) {
            ASSERT_TRUE(nodes.has_value()) << error;
            EXPECT_EQ(nodes->size(), c.nodes);
            EXPECT_EQ(warnings.size(), c.warnings);
        } else {
            EXPECT_FALSE(nodes.has_value());
            EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
        }
    }
}

TEST(DeviceDescriptionTest, KeysFillTheNodeAndWarningsNameTheLine) {
    std::vector<std::string> warnings;
    const std::string unit = fixture::UnitDescription("", "SIMQOVA0001");
    const auto colourLine = std::count(unit.begin(), unit.end(), '\n') + 1;
    auto nodes = ParseDeviceDescription(unit +
                                            "colour=red\n"
                                            "reset=/usr/bin/env \"a b\" c\n",
                                        nullptr, &warnings);
    ASSERT_TRUE(nodes.has_value());
    ASSERT_EQ(nodes->size(), 8u);
    // Nodes keep the order of their sections, so index 1 is the printer, declared right after the
    // hub.
    const DeviceNode& printer = (*nodes)[1];
    EXPECT_EQ(printer.id, "printer");
    EXPECT_EQ(printer.parentId, "hub");
    EXPECT_EQ(printer.devtype, "usb_device");
    EXPECT_EQ(printer.Property(property::kVendorId), "1a2b");
    EXPECT_EQ(printer.Property(property::kModelId), "0c0d");
    EXPECT_EQ(printer.Property(property::kSerialShort), "SIMQOVA0001");
    EXPECT_EQ(printer.Property(property::kModel), "Disc Printer");
    // Keys belong to the section above them, so the reset line added after the unit lands on sr,
    // the last node. The unknown colour line before it does not stop the reset from being read.
    const DeviceNode& drive = nodes->back();
    EXPECT_EQ(drive.subsystem, "block");
    EXPECT_EQ(drive.devnode, "/dev/sr0");
    EXPECT_EQ(drive.Property(property::kCdrom), "1");
    EXPECT_EQ(drive.resetCommand, (std::vector<std::string>{"/usr/bin/env", "a b", "c"}));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("line " + std::to_string(colourLine) + ":"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("colour"), std::string::npos);
}

TEST(DeviceDescriptionTest, WrittenTreeReadsBackAsTheSameNodes) {
    std::vector<DeviceNode> nodes(3);
    nodes[0] = {
        .id = "hub", .subsystem = "usb", .devtype = "usb_device", .properties = {{"ID_VENDOR_ID", "0424"}}};
    // The arguments cover what quoting could lose: blanks, quotes, a backslash, an empty argument
    // and one that looks like a section header. The upper-case EA60 has to come back as written,
    // not folded to lower case.
    nodes[1] = {
        .id = "bridge",
        .parentId = "hub",
        .subsystem = "usb",
        .devtype = "usb_device",
        .properties = {{"ID_VENDOR_ID", "10c4"}, {"ID_MODEL_ID", "EA60"}, {"ID_SERIAL_SHORT", "0001"}},
        .resetCommand = {"/opt/sim unit/ctl", "reset", "a \"quoted\" \\ text", "", "[node x]"}};
    // This id holds slashes, and the model holds an equals sign, a semicolon and a hash. None of
    // them may end the value or start a comment when the text is read back.
    nodes[2] = {.id = "/sys/devices/x/tty/ttyUSB0",
                .parentId = "bridge",
                .subsystem = "tty",
                .devnode = "stdio:/tmp/folder with blanks/disc",
                .properties = {{"ID_MODEL", "Bridge = serial; # not a comment"}, {"ID_CDROM", "0"}}};
    std::string error;
    auto text = WriteDeviceDescription(nodes, &error);
    ASSERT_TRUE(text.has_value()) << error;
    auto back = ParseDeviceDescription(*text, &error);
    ASSERT_TRUE(back.has_value()) << error << "\n" << *text;
    EXPECT_EQ(*back, nodes);

    test::TempRoot root;
    // Saving must put down the same bytes that WriteDeviceDescription returns, so the round trip
    // shown above holds for the file too.
    ASSERT_TRUE(SaveDeviceDescription(root / "tree.ini", nodes, &error)) << error;
    std::ifstream in(root / "tree.ini");
    std::stringstream saved;
    saved << in.rdbuf();
    EXPECT_EQ(saved.str(), *text);
}

TEST(DeviceDescriptionTest, WriterRefusesWhatTheFileCannotSay) {
    const DeviceNode hub{.id = "hub", .subsystem = "usb"};
    // Each case is a tree that can be built in memory but has no valid text form. The writer has
    // to refuse it with a reason instead of leaving something out: busnum has no key in the file,
    // and the blank after /dev/x is refused, not dropped.
    const struct {
        const char* name;
        std::vector<DeviceNode> nodes;
        const char* errorPart;
    } cases[] = {
        {"property without a key",
         {{.id = "hub", .properties = {{"busnum", "3"}}}},
         "no key for the property busnum"},
        {"vendor not hex", {{.id = "hub", .properties = {{"ID_VENDOR_ID", "xyz1"}}}}, "not four hex digits"},
        {"relative reset program", {{.id = "hub", .resetCommand = {"ctl"}}}, "not an absolute path"},
        {"parent after child", {{.id = "a", .parentId = "hub"}, hub}, "comes before its parent"},
        {"blank at a value's end", {{.id = "hub", .devnode = "/dev/x "}}, "cannot be written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(WriteDeviceDescription(c.nodes, &error).has_value());
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    }
}

TEST(DeviceDescriptionTest, CommandTextSplitsAsWritten) {
    const struct {
        const char* text;
        std::vector<std::string> arguments;
    } cases[] = {
        {"/bin/a  b\tc", {"/bin/a", "b", "c"}},
        {"/bin/a \"b c\" d\"e f\"", {"/bin/a", "b c", "de f"}},
        {"/bin/a \"q\\\"uote\" back\\\\slash \"\"", {"/bin/a", "q\"uote", "back\\slash", ""}},
        {"   ", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto arguments = SplitCommand(c.text);
        ASSERT_TRUE(arguments.has_value());
        EXPECT_EQ(*arguments, c.arguments);
        // The arguments are compared and not the text, because one list can be spelled in several
        // ways: d"e f" and "de f" both split to "de f".
        EXPECT_EQ(SplitCommand(JoinCommand(c.arguments)), c.arguments);
    }
    std::string error;
    EXPECT_FALSE(SplitCommand("/bin/a \"b", &error).has_value());
    EXPECT_FALSE(SplitCommand("/bin/a b\\", &error).has_value());
    // The same string took the reason of the open quote before, so this also shows that a later
    // failure replaces the earlier text.
    EXPECT_EQ(error, "a backslash ends the text");
}

}  // namespace
}  // namespace brisquel::devices
