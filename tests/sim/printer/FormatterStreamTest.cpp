// Streams made by the formatter's exports, decoded with the print mode worked out from the
// stream: small pages of every mode, and a whole 120 mm disc label.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "driver/formatter/DvDataRec.h"
#include "sim/printer/decoder/PrintSimulator.h"
#include "tests/support/TempRoot.h"

using namespace brisquel::sim::printer;

namespace {

// Collects the formatter's output in memory. The context passed to Write must be the Sink itself,
// and the full length is returned because no byte is refused.
struct Sink {
    std::vector<uint8_t> bytes;
    static uint32_t Write(void* context, const uint8_t* data, uint32_t length) {
        auto& bytes = static_cast<Sink*>(context)->bytes;
        bytes.insert(bytes.end(), data, data + length);
        return length;
    }
};

// The tests fill this by position, so the field order matters: {4, 6, 2, 1} is quality 4, six
// planes, media 2 and model 1, with the width and bottom row left at their defaults.
struct Settings {
    uint8_t quality, planes = 4, media = 0, model = 0;
    uint16_t swathWidth = 64;  // line width in 300-dpi pixels
    uint32_t bottomRow = 3000;
};

// Input pixels per inch across and down at a formatter quality, and the line-width multiplier.
struct Resolution {
    unsigned across, down, multiplier;
};
// The multiplier is the across resolution divided by 300, since line widths are given in 300-dpi
// pixels: 2400 / 300 = 8. Quality 2 takes the default branch.
Resolution InputResolution(uint8_t quality) {
    switch (quality) {
        case 0:
        case 1:
            return {300, 300, 1};
        case 3:
        case 4:
            return {1200, 1200, 4};
        case 5:
            return {2400, 1200, 8};
        case 6:
            return {4800, 1200, 16};
        default:
            return {600, 600, 2};
    }
}

class Formatted {
public:
    explicit Formatted(const Settings& s) {
        r_.pfnOutput = &Sink::Write;
        r_.pOutputWriter = &sink_;
        r_.bQuality = s.quality;
        r_.bColorPlanes = s.planes;
        r_.bBitsPerPixel = 1;
        r_.bMediaType = s.media;
        r_.bPrinterModel = s.model;
        r_.wSwathWidth = s.swathWidth;
        r_.bCompress = 1;
        r_.bColorBidiAlign = r_.bMonoBidiAlign = 10;
        r_.bHorizontalAdj = r_.bVerticalAdj = 7;
        r_.dwBottomRasterLineNumber = s.bottomRow;
        lineBytes_ = size_t{s.swathWidth} * InputResolution(s.quality).multiplier / 8;
        // The page starts only if the document did. The first failure stays in ok_ and makes Row
        // skip further calls, so a test can check Ok() once after its last row.
        ok_ = FCStartDoc(&r_) == 1 && FCStartPage(&r_) == 1;
    }
    size_t LineBytes() const { return lineBytes_; }
    // One row of all planes, plane after plane.
    void Row(uint32_t y, const std::vector<uint8_t>& line) {
        // The length passed is that of one plane, although line must hold the bytes of all planes.
        ok_ = ok_ && FCOutputStrip(&r_, line.data(), y, 0, static_cast<uint32_t>(lineBytes_)) == 1;
    }
    // Returns a reference into this object, which must therefore outlive every use of the stream.
    const std::vector<uint8_t>& End() {
        FCEndPage(&r_);
        FCEndDoc(&r_);
        return sink_.bytes;
    }
    bool Ok() const { return ok_; }

private:
    Sink sink_;
    DVDATAREC r_{};
    size_t lineBytes_ = 0;
    bool ok_ = false;
};

}  // namespace

TEST(FormatterStreams, TheirPrintModeIsWorkedOutFromTheStream) {
    brisquel::test::TempRoot root;
    struct Case {
        Settings settings;
        unsigned mode;
    } cases[] = {
        {{0}, 0}, {{2}, 1},    {{4}, 2},          {{5}, 4},
        {{6}, 9}, {{4, 1}, 2}, {{4, 6, 0, 0}, 2}, {{4, 6, 2, 1}, 10},  // six inks through the colour head
    };
    for (const Case& c : cases) {
        Formatted page(c.settings);
        std::mt19937 rng(c.mode);
        for (uint32_t y = 0; y < 300; ++y) {
            std::vector<uint8_t> line(page.LineBytes() * c.settings.planes);
            // ANDing two random values leaves about a quarter of the bits set.
            for (auto& b : line) b = static_cast<uint8_t>(rng() & rng());
            page.Row(y, line);
        }
        ASSERT_TRUE(page.Ok()) << "quality " << int(c.settings.quality);
        PrintSimulator printer({});
        std::string error;
        ASSERT_TRUE(printer.Run(page.End(), &error)) << error;
        ASSERT_EQ(printer.Pages().size(), 1u);
        EXPECT_EQ(printer.Pages()[0].modeCode, c.mode) << "quality " << int(c.settings.quality);
        // Decoded in that mode, every swath prints the dots its count packets announce.
        for (const SwathRecord& w : printer.Pages()[0].swaths)
            for (int i = 0; i < 3; ++i) ASSERT_EQ(w.printed[i], w.reported[i]) << "head " << w.headType;
    }
}

class DiscPage : public ::testing::TestWithParam<uint8_t> {};

// A ring of 11.5 to 59 mm radius on a 120.6 mm square page, about one dot in eight set in
// each of the four planes.
bool InRing(uint32_t x, uint32_t y, const Resolution& res) {
    const double dx = (x + 0.5) * 25.4 / res.across - 60.3, dy = (y + 0.5) * 25.4 / res.down - 60.3;
    const double r2 = dx * dx + dy * dy;
    return r2 >= 11.5 * 11.5 && r2 <= 59.0 * 59.0;
}
// Depends only on plane and position, so the same dots are set on every run, while each plane gets
// its own pattern. The unsigned products are meant to wrap.
bool PatternDot(unsigned plane, uint32_t x, uint32_t y) {
    uint32_t h = (x * 73856093u) ^ (y * 19349663u) ^ (plane * 83492791u);
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h % 8 == 0;
}

TEST_P(DiscPage, DecodesWithinItsCapWithEveryDotInPlace) {
    brisquel::test::TempRoot root;
    const uint8_t quality = GetParam();
    const Resolution res = InputResolution(quality);
    constexpr uint16_t kWidth300 = 1424;  // 120.6 mm
    Formatted page({quality, 4, 0, 0, kWidth300, kWidth300});
    const uint32_t width = kWidth300 * res.multiplier, rows = kWidth300 * res.down / 300;
    const size_t lineBytes = page.LineBytes();
    std::vector<std::vector<uint8_t>> input(rows);
    size_t inputDots = 0;
    uint32_t firstRow = rows, firstColumn = width;
    for (uint32_t y = 0; y < rows; ++y) {
        std::vector<uint8_t> line(lineBytes * 4, 0);
        // Only the columns the ring can reach on this row.
        const double dy = (y + 0.5) * 25.4 / res.down - 60.3, reach = 59.0 * 59.0 - dy * dy;
        // reach is the square of the ring's half width on this row, in square millimetres. At zero
        // or less the row misses the ring and stays blank, but it is still sent.
        if (reach > 0) {
            const double half = std::sqrt(reach) * res.across / 25.4, centre = 60.3 * res.across / 25.4;
            // One spare column on each side absorbs rounding, and InRing makes the exact choice.
            // In the middle row at 600 dpi, half is about 1393.7 and centre 1424.4, so x runs from
            // 29 to 2818.
            const uint32_t x0 = static_cast<uint32_t>(std::max(0.0, centre - half - 1));
            const uint32_t x1 = std::min(width, static_cast<uint32_t>(centre + half + 1));
            for (uint32_t x = x0; x < x1; ++x) {
                if (!InRing(x, y, res)) continue;
                for (unsigned p = 0; p < 4; ++p)
                    if (PatternDot(p, x, y)) {
                        // The leftmost pixel is the top bit: x = 10 sets 0x20 in byte 1 of its
                        // plane.
                        line[p * lineBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                        firstRow = std::min(firstRow, y);
                        firstColumn = std::min(firstColumn, x);
                        ++inputDots;
                    }
            }
            page.Row(y, line);
        }
        input[y] = std::move(line);
    }
    ASSERT_TRUE(page.Ok());
    const std::vector<uint8_t>& stream = page.End();

    PrintSimulator printer({});
    std::string error;
    ASSERT_TRUE(printer.Run(stream, &error)) << error;
    ASSERT_EQ(printer.Pages().size(), 1u);
    const PrintedPage& printed = printer.Pages()[0];
    const unsigned mode = quality <= 1 ? 0 : quality == 5 ? 4 : quality >= 3 ? 2 : 1;
    EXPECT_EQ(printed.modeCode, mode);
    // Dense: about one byte per position of each plane's box, far below the cap.
    const unsigned rowsPerInput = mode == 0 ? 2 : 1;
    const double box = double(width) * rows * rowsPerInput * 4;
    EXPECT_LT(double(printed.dots.MemoryBytes()), 1.3 * box);
    // At quality 5 the box is 11392 * 5696 * 4, about 260 million bytes; 1.3 times that, about 337
    // million, still lies under this fixed limit of 400 MiB.
    EXPECT_LT(printed.dots.MemoryBytes(), size_t{400} << 20);

    // The decoded page sits where the stream puts the page's first row and column.
    const auto bounds = printed.dots.Bounds();
    // The offset comes from the decoded dots themselves, so the dots are checked relative to each
    // other, not for their place on the sheet. For example, a first input row of 15 is print row
    // 30 in draft, and a decoded first row of 40 then gives dr = 10.
    const int64_t dr = bounds.firstRow - int64_t{firstRow} * rowsPerInput,
                  dc = bounds.firstColumn - int64_t{firstColumn};
    auto inputDot = [&](unsigned p, int64_t row, int64_t column) {
        const int64_t y = (row - dr) / rowsPerInput, x = column - dc;
        // row < dr needs its own test: division rounds toward zero, so in draft a row just above
        // the page would give -1 / 2 = 0 and pass for row 0.
        if (row < dr || y >= rows || x < 0 || x >= width) return false;
        return (input[y][p * lineBytes + x / 8] & (0x80 >> (x % 8))) != 0;
    };
    // Draft colour pages may print a black dot through the three colour planes instead.
    const bool draft = mode == 0;
    size_t stray = 0;
    for (const auto& [key, times] : printed.dots) {
        const auto [plane, row, column] = key;
        const bool expected =
            inputDot(plane, row, column) || (draft && plane < 3 && inputDot(3, row, column));
        // Only the first five are reported singly, but stray goes on counting for the final check.
        if (!expected && ++stray <= 5) ADD_FAILURE() << "stray dot " << plane << " " << row << " " << column;
    }
    size_t missing = 0;
    for (uint32_t y = 0; y < rows; ++y)
        for (unsigned p = 0; p < 4; ++p)
            for (uint32_t x = 0; x < width; ++x) {
                // An empty byte is skipped whole: x moves on by 7 here and by 1 more in the loop
                // header.
                if (x % 8 == 0 && input[y][p * lineBytes + x / 8] == 0) {
                    x += 7;
                    continue;
                }
                if (!(input[y][p * lineBytes + x / 8] & (0x80 >> (x % 8)))) continue;
                // ... and leave out a colour dot under a black one.
                if (draft && p < 3 && (input[y][3 * lineBytes + x / 8] & (0x80 >> (x % 8)))) continue;
                // In draft each input row must appear twice: row 5 is looked for at print rows 10
                // and 11, plus dr.
                for (unsigned i = 0; i < rowsPerInput; ++i) {
                    const int row = static_cast<int>(y * rowsPerInput + i + dr),
                              column = static_cast<int>(x + dc);
                    bool seen = printed.dots.Times(static_cast<int>(p), row, column) > 0;
                    if (!seen && draft && p == 3)
                        seen = printed.dots.Times(0, row, column) && printed.dots.Times(1, row, column) &&
                               printed.dots.Times(2, row, column);
                    if (!seen && ++missing <= 5)
                        ADD_FAILURE() << "missing dot " << p << " " << row << " " << column;
                }
            }
    EXPECT_EQ(stray + missing, 0u) << inputDots << " input dots";
}

// One quality for each of modes 0, 1, 2 and 4. std::to_string writes the uint8_t as digits, giving
// names such as quality0.
INSTANTIATE_TEST_SUITE_P(Qualities, DiscPage, ::testing::Values(0, 2, 4, 5),
                         [](const auto& info) { return "quality" + std::to_string(info.param); });
