// The port's fixed rules as tables: time-outs by name, the tail kept from a write, the flush
// decision, the parallel stall rule, and what a port name points at.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <numeric>
#include <vector>

#include "driver/plugins/monitor/PortName.h"
#include "driver/plugins/monitor/PortRules.h"
#include "platform/devices/MemoryDeviceTree.h"
#include "platform/ipc/SeqPacketSocket.h"
#include "tests/support/TempRoot.h"

namespace brisquel::monitor {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// The parallel values need a number after the device name, in either case of letters: /dev/lp0 has
// one, /dev/lpx does not. /dev/usb/lp0 is no parallel port despite its last part. The deadline is
// the bytes times the second value plus the third: 100 x 1 + 5 = 105 ms, and 4096 x 1 + 10000 =
// 14096 ms.
TEST(PortRulesTest, TimeoutsByPortName) {
    const PortTimeouts parallel{250ms, 1ms, 5ms};
    const PortTimeouts other{0ms, 1ms, 10000ms};
    const struct {
        const char* name;
        PortTimeouts expected;
    } cases[] = {
        {"LPT1:", parallel},
        {"lpt2", parallel},
        {"qovas:/dev/lp0", parallel},
        {"QOVAS:/DEV/LP12", parallel},
        {"qovas:/dev/parport1", parallel},
        {"qovas:/dev/usb/lp0", other},
        {"qovas:/dev/lpx", other},
        {"qovas:/tmp/printer.sock", other},
        {"qovas://usb/SER123", other},
        {"USB001", other},
    };
    for (const auto& c : cases) EXPECT_EQ(PortTimeoutsFor(c.name), c.expected) << c.name;
    EXPECT_EQ(parallel.WriteDeadline(100), 105ms);
    EXPECT_EQ(other.WriteDeadline(4096), 14096ms);
}

// The division drops the fraction, 256 / 5 = 51, and a piece that takes exactly the limit has not
// stalled yet. Even an empty piece gets the 750 ms.
TEST(PortRulesTest, ParallelPieceStallsPastBytesOverFivePlus750) {
    EXPECT_FALSE(ParallelPieceStalled(256, 801ms));  // 256 / 5 + 750 = 801
    EXPECT_TRUE(ParallelPieceStalled(256, 802ms));
    EXPECT_FALSE(ParallelPieceStalled(0, 750ms));
    EXPECT_TRUE(ParallelPieceStalled(0, 751ms));
}

// Gives 1, 2, 3 and so on, wrapping from 255 to 0. Neighbouring bytes differ, so a tail taken a
// few places off does not compare equal.
Bytes Counting(std::size_t size) {
    Bytes b(size);
    std::iota(b.begin(), b.end(), std::uint8_t{1});
    return b;
}

// The tail is 8 bytes, and a shorter write has none. With the status channel off, a write of 17
// bytes or more skips its last 9, so the tail starts 17 before the end: 4096 - 17 = 4079. At 16
// bytes there is no room for both 8 and 9, and the plain last 8 are taken.
TEST(PortRulesTest, TailOfAWrite) {
    const struct {
        std::size_t size;
        bool bidiOff;
        std::optional<std::size_t> firstKept;  // index of the tail's first byte
    } cases[] = {
        {7, false, std::nullopt},
        {8, false, 0},
        {4096, false, 4088},
        {7, true, std::nullopt},
        {8, true, 0},
        {16, true, 8},  // 16 or fewer: the last 8
        {17, true, 0},
        {4096, true, 4079},  // the 8 ending 9 before the end
    };
    for (const auto& c : cases) {
        const Bytes written = Counting(c.size);
        const auto tail = TailOfWrite(written, c.bidiOff);
        // Stops the test on a mismatch, since the comparison below reads both the tail and
        // firstKept.
        ASSERT_EQ(tail.has_value(), c.firstKept.has_value()) << c.size << " " << c.bidiOff;
        if (!tail) continue;
        EXPECT_TRUE(std::equal(tail->begin(), tail->end(),
                               written.begin() + static_cast<std::ptrdiff_t>(*c.firstKept)))
            << c.size << " " << c.bidiOff;
    }
}

TEST(PortRulesTest, AStreamEndingWithTheJobEndNeedsNoFlushOneCutShortDoes) {
    Bytes complete = Counting(5000);
    complete.insert(complete.end(), kJobEndCommand.begin(), kJobEndCommand.end());
    // Ends in the bytes 129 to 136, which are not the job-end command.
    const Bytes cut = Counting(5000);
    // With the status channel off the stream ends with the job-end command and a 9-byte packet.
    Bytes bidiOff = complete;
    for (std::uint8_t b : {0xA5, 0x00, 0x06, 0x40, 0x05, 0x01, 0x00, 0x00, 0x01}) bidiOff.push_back(b);

    // The same stream gives both answers depending on the flag. Told that the channel is off,
    // TailOfWrite steps back over the 9-byte packet and finds the job end; told otherwise, it
    // returns the last 8 bytes of that packet and a flush is asked for. Each dereference is sound
    // because every stream here is longer than 8 bytes.
    EXPECT_FALSE(NeedsFlush(*TailOfWrite(complete, false), false));
    EXPECT_TRUE(NeedsFlush(*TailOfWrite(cut, false), false));
    EXPECT_FALSE(NeedsFlush(*TailOfWrite(bidiOff, true), false));
    EXPECT_TRUE(NeedsFlush(*TailOfWrite(bidiOff, false), false));
    EXPECT_FALSE(NeedsFlush(*TailOfWrite(cut, false), true));  // an aborted job is not flushed
    EXPECT_TRUE(NeedsFlush(Tail{}, false));                    // nothing written
}

// A path must be absolute and may contain spaces. A serial is percent-decoded, so %20 becomes a
// space, but it is refused when empty, when an escape is cut short, or when it decodes to a slash.
TEST(PortNameTest, ParsesPathsAndUsbSerials) {
    using K = PortAddress::Kind;
    const struct {
        const char* name;
        std::optional<PortAddress> expected;
    } cases[] = {
        {"qovas:/dev/usb/lp0", PortAddress{K::Path, "/dev/usb/lp0"}},
        {"qovas:/tmp/a b/printer.sock", PortAddress{K::Path, "/tmp/a b/printer.sock"}},
        {"qovas://usb/AB12", PortAddress{K::UsbSerial, "AB12"}},
        {"qovas://usb/A%20B", PortAddress{K::UsbSerial, "A B"}},
        {"qovas://usb/", std::nullopt},
        {"qovas://usb/A%2FB", std::nullopt},
        {"qovas://usb/A%2", std::nullopt},
        {"qovas:relative", std::nullopt},
        {"qovas://host/x", std::nullopt},
        {"usb://Maker/Model", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParsePortName(c.name), c.expected) << c.name;
}

// The wanted node is two levels below its USB device, under the interface, so looking at direct
// children would miss it. The other printer comes first in the tree, so taking the first printer
// node would give /dev/usb/lp0 instead.
TEST(PortNameTest, UsbSerialResolvesToThePrinterNodeBelowThatDevice) {
    devices::MemoryDeviceTree tree({
        {.id = "usb1",
         .subsystem = "usb",
         .devtype = "usb_device",
         .properties = {{"ID_SERIAL_SHORT", "OTHER"}}},
        {.id = "usb1/lp", .parentId = "usb1", .subsystem = "usbmisc", .devnode = "/dev/usb/lp0"},
        {.id = "usb2",
         .subsystem = "usb",
         .devtype = "usb_device",
         .properties = {{"ID_SERIAL_SHORT", "AB12"}}},
        {.id = "usb2/if", .parentId = "usb2", .subsystem = "usb", .devtype = "usb_interface"},
        {.id = "usb2/if/lp", .parentId = "usb2/if", .subsystem = "usbmisc", .devnode = "/dev/usb/lp1"},
    });
    EXPECT_EQ(ResolvePortPath({PortAddress::Kind::UsbSerial, "AB12"}, tree), "/dev/usb/lp1");
    std::string error;
    // An unknown serial gives no path, and the message must name the serial that was looked for.
    EXPECT_EQ(ResolvePortPath({PortAddress::Kind::UsbSerial, "NONE"}, tree, &error), std::nullopt);
    EXPECT_NE(error.find("NONE"), std::string::npos);
    // A path address comes back unchanged, though the tree has no such node.
    EXPECT_EQ(ResolvePortPath({PortAddress::Kind::Path, "/dev/lp0"}, tree), "/dev/lp0");
}

// The root daemon opens a queue's path read-write: only printers and the test folder's
// sockets pass, whatever the URI names.
TEST(PortNameTest, OnlyPrinterDevicesAndSocketsBelowTheTestFolderMayBeOpened) {
    test::TempRoot root;
    const auto socket = ipc::SeqPacketListener::Listen(root / "printer.sock");
    ASSERT_TRUE(socket);
    std::ofstream(root / "file") << "x";
    // Both links lie inside the test folder but lead to things that are refused themselves, so
    // lying in the folder must not be enough.
    std::filesystem::create_symlink("/dev/null", root / "link-to-dev");
    std::filesystem::create_symlink(root / "file", root / "link-to-file");
    const struct {
        std::string path;
        std::optional<PortTarget> expected;
    } cases[] = {
        {(root / "printer.sock").string(), PortTarget::Socket},
        {"/etc/passwd", std::nullopt},
        {(root / "file").string(), std::nullopt},
        {root.path().string(), std::nullopt},
        {"/dev/null", std::nullopt},  // a character device, but no printer
        {(root / "link-to-dev").string(), std::nullopt},
        {(root / "link-to-file").string(), std::nullopt},
        {(root / "missing").string(), std::nullopt},
    };
    // Each refusal must also say why; for an accepted path the text is not checked.
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(CheckPortPath(c.path, &why), c.expected) << c.path;
        if (!c.expected) {
            EXPECT_FALSE(why.empty()) << c.path;
        }
    }
    // Without a test folder no socket is a printer.
    const std::string saved = std::getenv("BRISQUEL_ROOT");
    ::unsetenv("BRISQUEL_ROOT");
    // The same socket passed above, and only the variable has changed. A failed EXPECT lets the
    // test go on, so the variable is put back for the rest of the process either way.
    EXPECT_EQ(CheckPortPath((root / "printer.sock").string()), std::nullopt);
    ::setenv("BRISQUEL_ROOT", saved.c_str(), 1);
}

// The node opened must be of a printer class, whatever the path looked like before.
TEST(PortNameTest, PrinterDevicesAreTheParallelUsbPrinterAndUsbSerialClasses) {
    // Both the file type and the major number count: major 180 passes as a character device and
    // fails as a block device, where the same number belongs to another driver.
    const struct {
        mode_t type;
        unsigned major, minor;
        bool printer;
    } cases[] = {
        {S_IFCHR, 6, 0, true},     // /dev/lp0
        {S_IFCHR, 180, 0, true},   // /dev/usb/lp0
        {S_IFCHR, 188, 0, true},   // /dev/ttyUSB0
        {S_IFCHR, 166, 0, true},   // /dev/ttyACM0
        {S_IFCHR, 1, 3, false},    // /dev/null
        {S_IFCHR, 4, 64, false},   // /dev/ttyS0
        {S_IFCHR, 189, 0, false},  // a raw USB device node
        {S_IFBLK, 180, 0, false},  // a block device of a printer's major
        {S_IFREG, 0, 0, false},
    };
    // The stat record is filled by hand, so no device nodes or root rights are needed. The
    // permission bits are added because a real st_mode carries them, and the type must be told
    // apart from them.
    for (const auto& c : cases) {
        struct stat info {};
        info.st_mode = c.type | 0660;
        info.st_rdev = makedev(c.major, c.minor);
        EXPECT_EQ(IsPrinterDevice(info), c.printer) << c.major << ":" << c.minor;
    }
}

}  // namespace
}  // namespace brisquel::monitor
