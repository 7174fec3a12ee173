/*
 * Checks the arithmetic behind printing and zooming, and the repair of print files, with plain
 * values and no window or printer. The mapping tests turn calibration offsets into device pixels
 * and fit a label into a view; the print file tests feed byte sequences in and compare them with
 * the exact bytes expected. Most numbers are chosen so that the wrong rounding, axis or limit
 * gives a different result.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "designer/editor/print/FixPrintFile.h"
#include "designer/editor/print/PrintMapping.h"
#include "designer/editor/print/ZoomMath.h"
#include "tests/support/TempRoot.h"

namespace brisquel::designer {
namespace {

namespace fs = std::filesystem;

// An offset counts hundred-thousandths of an inch with 27000 as its zero. Each axis is (offset +
// 1780) / 100000 - 0.27 plus the template's origin, times the resolution. For the last row, x is
// (0.0178 - 0.27 + 0.5) * 300 = 74.34, so 74. The negative row tells truncation from rounding
// down, which would give -50 and -20.
TEST(PrintMapping, OriginFollowsCalibrationTemplateOriginAndResolution) {
    struct Case {
        double dpiX, dpiY;
        int xOffset, yOffset;
        double originX, originY;
        DevicePoint expected;
    } cases[] = {
        {600, 600, 27000, 27000, 0, 0, {10, 10}},           // 600 * 0.0178 = 10.68
        {600, 600, 28000, 27000, 0, 0, {16, 10}},           // +0.01 inch: 16.68
        {1200, 600, 27000, 28000, 0, 0, {21, 16}},          // each axis at its own resolution
        {600, 600, 27000, 27000, -0.1, -0.05, {-49, -19}},  // -49.32, -19.32: toward zero
        {300, 300, 0, 54000, 0.5, 0, {74, 86}},             // the calibration's limits
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PrintOrigin(c.dpiX, c.dpiY, c.xOffset, c.yOffset, c.originX, c.originY), c.expected)
            << c.dpiX << "x" << c.dpiY << " " << c.xOffset << "/" << c.yOffset;
    }
}

TEST(PrintMapping, StoredOffsetsOutsideTheCalibrationRangeReadAsTheLimit) {
    EXPECT_EQ(ClampPrintOffset(27000), 27000);
    EXPECT_EQ(ClampPrintOffset(-5), 0);
    EXPECT_EQ(ClampPrintOffset(4294967295LL), kMaxPrintOffset);
    EXPECT_EQ(ClampPrintOffset(54001), kMaxPrintOffset);
}

// The zoom applies to the side that fills the view: 400 * 0.99 = 396, and the 2:1 shape then gives
// 198. Steps are cut to whole pixels, 19.8 to 19 and 1.98 to 1. An area without width yields an
// empty size instead of a division by zero.
TEST(ZoomMath, AreaTwiceAsWideAsHighIsFittedByItsWidth) {
    const QSize device = CalcDeviceSize(QSize(400, 400), QSize(400, 200), 0.99);
    EXPECT_EQ(device, QSize(396, 198));
    const ScrollSizes steps = CalcScrollSizes(device);
    EXPECT_EQ(steps.page, QSize(19, 19));  // a tenth of the zoomed height on both axes
    EXPECT_EQ(steps.line, QSize(1, 1));    // a hundredth
    EXPECT_EQ(CalcDeviceSize(QSize(400, 400), QSize(200, 400), 1.0), QSize(200, 400));
    EXPECT_EQ(CalcDeviceSize(QSize(400, 400), QSize(0, 400), 1.0), QSize(0, 0));
}

TEST(ZoomMath, ZoomFactorIsBounded) {
    EXPECT_DOUBLE_EQ(ClampZoom(0.99), 0.99);
    EXPECT_DOUBLE_EQ(ClampZoom(1e9), kMaxZoom);
    EXPECT_DOUBLE_EQ(ClampZoom(1e-9), kMinZoom);
}

// The logical origin is the middle of the view, here at half scale: (200, -100) lands on (354 +
// 100, 177 + 50) and returns exactly. Even coordinates lose nothing in the halving.
TEST(ZoomMath, ScreenMappingRoundTrips) {
    const QSize logical(1416, 708), device(708, 354);
    EXPECT_EQ(LogicalToDevice(QPoint(0, 0), logical, device), QPoint(354, 177));
    EXPECT_EQ(LogicalToDevice(QPoint(-708, 354), logical, device), QPoint(0, 0));  // y grows upward
    EXPECT_EQ(DeviceToLogical(QPoint(354, 177), logical, device), QPoint(0, 0));
    EXPECT_EQ(DeviceToLogical(LogicalToDevice(QPoint(200, -100), logical, device), logical, device),
              QPoint(200, -100));
}

using Bytes = std::vector<std::uint8_t>;

// Joins the parts in order, so that a case can be written as a row of packets and data.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

const Bytes kModeZero = {0x1B, 0x21, 0, 0, 0, 0, 0, 0x21};
const Bytes kFix(std::begin(kFixPacket), std::end(kFixPacket));

// Data that belongs to a packet must be skipped by its stated length, since its bytes can look
// like a mode-0 packet. The swath case ends in a real one to show that the search resumes right
// after the data. Running the result through again must change nothing, so a packet that already
// has its fix gets no second one.
TEST(FixPrintFile, FixPacketFollowsEachModeZeroPacket) {
    const Bytes data = {0x1B, 0x21, 0, 0, 0, 0, 0, 0x21};  // looks like the packet, but is data
    struct Case {
        const char* name;
        Bytes in, out;
    } cases[] = {
        {"two mode-0 packets", Cat({{0x55}, kModeZero, {1, 2}, kModeZero}),
         Cat({{0x55}, kModeZero, kFix, {1, 2}, kModeZero, kFix})},
        {"firmware data is copied, never searched", Cat({{0x1B, 0x70, 0, 8, 0, 0, 0, 0x78}, data}),
         Cat({{0x1B, 0x70, 0, 8, 0, 0, 0, 0x78}, data})},
        {"swath data is copied, never searched", Cat({{0x1B, 0x46, 0, 0, 8, 0, 0, 0x4E}, data, kModeZero}),
         Cat({{0x1B, 0x46, 0, 0, 8, 0, 0, 0x4E}, data, kModeZero, kFix})},
        {"a length past the end stops at the end", Cat({{0x1B, 0x70, 0xFF, 0xFF, 0, 0, 0, 0}, {1, 2, 3}}),
         Cat({{0x1B, 0x70, 0xFF, 0xFF, 0, 0, 0, 0}, {1, 2, 3}})},
        {"a cut packet at the end", {0x1B, 0x21, 0, 0}, {0x1B, 0x21, 0, 0}},
        {"an empty file", {}, {}},
    };
    for (const auto& c : cases) {
        const Bytes once = FixPrintBytes(c.in, kFixedPrintDevice);
        EXPECT_EQ(once, c.out) << c.name;
        EXPECT_EQ(FixPrintBytes(once, kFixedPrintDevice), once) << c.name << ": a second run changes nothing";
    }
}

// The input holds two mode-0 packets, so a device name matched too loosely would show as added
// bytes.
TEST(FixPrintFile, OtherDevicesAreLeftUntouched) {
    const Bytes in = Cat({kModeZero, kModeZero});
    EXPECT_EQ(FixPrintBytes(in, "Ve815 CD/DVD Printer "), in);
    EXPECT_EQ(FixPrintBytes(in, "qovas"), in);
}

TEST(FixPrintFile, FileIsFixedInPlaceOrLeftAsWritten) {
    test::TempRoot root;
    const auto path = root / "label.prn";
    const Bytes in = Cat({{0x55}, kModeZero});
    // The stream is a temporary and closes at the end of the statement, so the bytes are in the
    // file before it is read.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(in.data()), in.size());
    std::string message;
    // True means no error, not that the file was changed: for another device it keeps its size.
    // For the matching device it grows by the 8 bytes of one fix packet.
    EXPECT_TRUE(FixPrintFile(path, "other printer", &message));
    EXPECT_EQ(fs::file_size(path), in.size());
    EXPECT_TRUE(FixPrintFile(path, kFixedPrintDevice, &message));
    EXPECT_EQ(fs::file_size(path), in.size() + 8);
    EXPECT_FALSE(FixPrintFile(root / "missing.prn", kFixedPrintDevice, &message));
    EXPECT_EQ(message, "Error Reading: " + (root / "missing.prn").string());
}

}  // namespace
}  // namespace brisquel::designer
