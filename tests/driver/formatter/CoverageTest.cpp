// A synthetic page goes through the exports for every print mode and raster type; the
// printer model decodes the stream and every input dot must be printed as often as its
// pass mask says, with no dot where the input has none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "driver/formatter/DvDataRec.h"
#include "driver/formatter/Formatter_Document.h"
#include "driver/formatter/Mode_Scheme.h"
#include "driver/formatter/Model_Constants.h"
#include "driver/formatter/Pass_Mask.h"
#include "sim/printer/decoder/PrintSimulator.h"
#include "tests/driver/formatter/StreamCapture.h"

using namespace brisquel::formatter;
using namespace brisquel::sim::printer;

namespace {

struct Case {
    // These six values are copied unchanged into the record, and the rows of kCases list them in
    // this order.
    uint8_t quality, planes, bits, media, documentType, model;
    uint8_t mediaSize = 0;  // an envelope size prints black through the colour head
    bool scaled = false;
};

// GoogleTest needs a distinct name of letters, digits and underscores for each case, so all fields
// take part. The scaled suffix separates pairs such as {2, 3, 2, 0, 0, 0} with and without
// scaling.
std::string Name(const Case& c) {
    char name[64];
    std::snprintf(name, sizeof name, "q%dp%db%dm%dd%dmodel%ds%d%s", c.quality, c.planes, c.bits, c.media,
                  c.documentType, c.model, c.mediaSize, c.scaled ? "scaled" : "");
    return name;
}

// Decoded plane of each line plane: colour 0-2, black 3, photo 4-6; -1 for a second bit.
std::vector<int> PlaneMap(unsigned raster) {
    // A colour with two bits per dot lists its plane twice in a row; the expectation loop
    // recognises two-bit planes by these equal neighbours. The length of the list is also the
    // number of planes in an input line.
    switch (raster) {
        case 10:
            return {3};
        case 11:
            return {0, 1, 2};
        case 12:
            return {0, 1, 2, 3};
        case 13:
            return {0, 0, 1, 1, 2, 2};
        case 14:
            return {0, 0, 1, 1, 2, 2, 3};
        case 15:
            return {0, 1, 2, 4, 5, 6};
        default:
            return {0, 0, 1, 1, 2, 2, 4, 5, 6};
    }
}

class CoverageTest : public ::testing::TestWithParam<Case> {};

// Feeds generated rows through the FC calls, decodes the captured stream, then works out from the
// same input how often each dot may be printed. The two dot maps are compared in both directions,
// so extra dots, wrong counts and lost dots all fail.
TEST_P(CoverageTest, EveryDotPrintedAsOftenAsItsMaskSays) {
    const Case c = GetParam();
    StreamCapture sink;
    DVDATAREC r{};
    sink.Attach(r);
    r.bQuality = c.quality;
    r.bColorPlanes = c.planes;
    r.bBitsPerPixel = c.bits;
    r.bMediaType = c.media;
    r.bDocumentType = c.documentType;
    r.bPrinterModel = c.model;
    r.wSwathWidth = 64;
    r.bCompress = 1;
    r.bColorBidiAlign = r.bMonoBidiAlign = 10;
    r.bHorizontalAdj = r.bVerticalAdj = 7;
    // Unscaled pages end well below the last test row, 2179.
    r.dwBottomRasterLineNumber = 3000;
    r.bMediaSize = c.mediaSize;
    if (c.scaled) {
        r.bScaledImage = 1;
        r.wExtraTop = 24;
        r.wExtraBottom = 23;
        r.wExtraLeft = 23;
        // The page ends just below the last rows, so that they fall in its bottom zone.
        const unsigned factor = c.quality <= 1 ? 1 : (c.quality == 2 || c.quality >= 7) ? 2 : 4;
        // The limit shrinks roughly with the factor: 1060 * 2 = 2120 and 510 * 4 = 2040, both
        // close to the last group of rows, which starts at 2100.
        r.dwBottomRasterLineNumber = factor == 1 ? 2150 : factor == 2 ? 1060 : 510;
    }
    ASSERT_EQ(FCStartDoc(&r), 1);
    ASSERT_EQ(FCStartPage(&r), 1);
    const Derived_Page page = DerivePage(r);
    // Two maps are kept apart from here on: this one describes the lines handed in, planeMap the
    // planes the decoder should see. They differ for composite black and for mode code 10.
    const std::vector<int> inputPlaneMap = PlaneMap(page.rasterType);
    const unsigned planes = static_cast<unsigned>(inputPlaneMap.size());
    // On an envelope without black ink the black plane is printed through the colour planes.
    const bool composite =
        page.sizeClass == 2 && (page.rasterType == 10 || page.rasterType == 12 || page.rasterType == 14);
    // Dropping the black plane turns raster 14 into 13, and 10 or 12 into 11.
    const unsigned printedRaster = !composite ? page.rasterType : page.rasterType == 14 ? 13 : 11;
    const std::vector<int> planeMap =
        page.modeCode == 10 ? std::vector<int>{0, 1, 2} : PlaneMap(printedRaster);
    const unsigned lineBytes = page.lineBytes;

    // Rows: sparse noise, a solid block, a short blank gap and a long one.
    std::mt19937 rng(page.modeCode * 100 + page.rasterType);
    // The map is ordered by row number, so the strips below go out from top to bottom.
    std::map<uint32_t, std::vector<uint8_t>> rows;
    auto addRow = [&](uint32_t y, bool solid) {
        std::vector<uint8_t> line(size_t{planes} * lineBytes, 0);
        for (auto& b : line) {
            if (solid)
                b = 0xFF;
            else
                for (int bit = 0; bit < 8; ++bit)
                    if (rng() % 100 < 4) b |= static_cast<uint8_t>(1 << bit);
        }
        rows[y] = line;
    };
    for (uint32_t y = 0; y < 120; ++y) addRow(y, false);
    // Rows 161, 168, 175, 182, 189 and 196 are solid; the others in this block are noise. Rows 120
    // to 159 form the short gap, 200 to 799 the first long one.
    for (uint32_t y = 160; y < 200; ++y) addRow(y, y % 7 == 0);
    for (uint32_t y = 800; y < 830; ++y) addRow(y, false);
    for (uint32_t y = 2100; y < 2180; ++y) addRow(y, false);
    for (const auto& [y, line] : rows) {
        uint32_t xs = 0, xe = lineBytes;
        ASSERT_EQ(FCOutputStrip(&r, line.data(), y, xs, xe), 1) << y;
    }
    FCEndPage(&r);
    FCEndDoc(&r);

    // Model 3 is checked against the constants of model 1, here and in the simulator parameters.
    const Model_Constants& m = Model_Constants::For(c.model == 3 ? 1 : c.model);
    PrintParams params;
    params.modeCode = page.modeCode;
    params.model = c.model == 3 ? 1 : c.model;
    // With wExtraLeft 23 a scaled page starts at leftOffset + 84 - 368, that is 284 units before
    // the normal position.
    params.leftPosition = c.scaled ? m.leftOffset + 84 - r.wExtraLeft * 16 : m.leftOffset;
    // Media class 2 in the multi-pass modes prints with the colour bidirectional value one lower.
    if (page.mediaClass == 2 && page.modeCode != 0 && page.modeCode != 10) params.colourBidi = 9;
    const bool multi = page.modeCode >= 2;
    // A scaled page moves up by 4 * 24 = 96. Otherwise only black-only output, raster 10, needs a
    // shift: 68 in mode codes from 2 up, 40 below.
    const int32_t top =
        c.scaled ? -4 * r.wExtraTop : m.topOffset + (printedRaster == 10 ? (multi ? 68 : 40) : 0);
    const bool mediaOrigin = page.mediaClass == 2 || page.mediaClass == 3 || page.mediaClass == 5;
    // The envelope test comes first, so on an envelope the media class has no influence on the
    // origin.
    params.originBase = (page.sizeClass == 2 ? m.originEnvelope[1]
                         : mediaOrigin       ? m.originMedia[1]
                                             : m.originOther[1]) +
                        top;
    PrintSimulator printer(params);
    std::string error;
    ASSERT_TRUE(printer.Run(sink.bytes, &error)) << error;
    ASSERT_EQ(printer.Pages().size(), 1u);
    EXPECT_TRUE(printer.JobEnded());
    const PrintedPage& printed = printer.Pages()[0];
    EXPECT_EQ(printed.rasterType, printedRaster);
    ASSERT_FALSE(printed.swaths.empty());
    for (const SwathRecord& s : printed.swaths)
        for (int i = 0; i < 3; ++i) ASSERT_EQ(s.printed[i], s.reported[i]) << "head " << s.headType;

    // Expected times printed per (decoded plane, internal row, pixel): [min, max] over the
    // first pass index a row may get.
    const Mode_Scheme scheme = SchemeFor(
        {page.modeCode, printedRaster, page.mediaClass, page.documentClass, params.model, c.scaled});
    // Mode code 0 prints each input row as two internal rows: input row 100 is expected at rows
    // 200 and 201.
    const unsigned irpi = page.modeCode == 0 ? 2 : 1;
    std::map<std::tuple<int, int, int>, std::pair<int, int>> expected;
    const bool mixed = page.modeCode == 10;
    const unsigned printedBytes = mixed ? lineBytes + 538 : lineBytes;
    const unsigned pixels = printedBytes * 8;
    for (const auto& [y, input] : rows) {
        std::vector<uint8_t> line = input;
        if (mixed) {
            // Dark plane a at the start of the printed row, light plane a + 3 265 bytes on.
            std::vector<uint8_t> colour(size_t{3} * printedBytes, 0);
            for (unsigned a = 0; a < 3; ++a)
                for (unsigned x = 0; x < lineBytes; ++x) {
                    colour[size_t{a} * printedBytes + x] |= input[size_t{a} * lineBytes + x];
                    // Both ink strengths share one decoded plane, so the light dot of pixel 0 is
                    // expected at pixel 265 * 8 = 2120 of the dark plane's row.
                    colour[size_t{a} * printedBytes + 265 + x] |= input[size_t{a + 3} * lineBytes + x];
                }
            line = colour;
        }
        if (composite) {
            // Black is the last input plane. In raster 14 each colour takes two line planes, so
            // the first bit of colour t is at plane 2 * t.
            const unsigned black = planes - 1, step = page.rasterType == 14 ? 2 : 1;
            std::vector<uint8_t> colour(size_t{planeMap.size()} * lineBytes, 0);
            for (unsigned t = 0; t < 3; ++t)
                for (unsigned x = 0; x < lineBytes; ++x) {
                    uint8_t v = input[size_t{black} * lineBytes + x];
                    // Raster 10 has a single input plane; reading plane t for t = 1 would run past
                    // the end of the line.
                    if (page.rasterType != 10) v |= input[size_t{t * step} * lineBytes + x];
                    colour[size_t{t * step} * lineBytes + x] = v;
                    // Black is merged into the first bit only; the second bit passes through
                    // unchanged.
                    if (step == 2)
                        colour[size_t{t * 2 + 1} * lineBytes + x] = input[size_t{t * 2 + 1} * lineBytes + x];
                }
            line = colour;
        }
        for (unsigned p = 0; p < planeMap.size(); ++p) {
            if (p + 1 < planeMap.size() && planeMap[p] == planeMap[p + 1])
                continue;  // handled with its second bit
            // Both bits of a colour are judged together because they end up as dots of the same
            // decoded plane. For raster 13, p = 0 is skipped and p = 1 handles planes 0 and 1 as
            // one.
            const bool twoBit = p > 0 && planeMap[p] == planeMap[p - 1];
            const unsigned first = twoBit ? p - 1 : p;
            const int plane = planeMap[p];
            const unsigned kindIndex = plane <= 2 ? plane : 0;
            // Black, photo and each colour have masks of their own, while every second bit uses
            // the one mask below.
            auto mask0 = Pass_Mask::Create(plane == 3   ? scheme.maskBlack
                                           : plane >= 4 ? scheme.maskPhoto
                                                        : scheme.maskColour[kindIndex]);
            auto mask1 = Pass_Mask::Create(scheme.maskSecondBit);
            const unsigned passes = mask0->Pass_Count();
            for (unsigned x = 0; x < pixels; ++x) {
                // The leftmost pixel is the high bit: pixel 10 is bit 0x20 of byte 1.
                const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
                const bool b0 = line[first * printedBytes + x / 8] & bit;
                const bool b1 = twoBit && (line[p * printedBytes + x / 8] & bit);
                if (!b0 && !b1) continue;
                int lo = 1 << 20, hi = 0;
                // The pass in which a row starts is not known here, so each start is tried and the
                // smallest and largest counts are kept. A pass in which both bits fire still
                // counts once. If the patterns repeat after `passes` steps, all starts agree and
                // lo equals hi.
                for (unsigned start = 0; start < passes; ++start) {
                    int n = 0;
                    for (unsigned k = 0; k < passes; ++k)
                        n += (b0 && (mask0->Pattern(start + k) & bit)) ||
                             (b1 && (mask1->Pattern(start + k) & bit));
                    lo = std::min(lo, n), hi = std::max(hi, n);
                }
                for (unsigned i = 0; i < irpi; ++i)
                    expected[{plane, static_cast<int>(y * irpi + i), static_cast<int>(x)}] = {lo, hi};
            }
        }
    }
    // Draft colour pages may print a black dot through the three colour planes instead.
    const bool draftComposite = page.modeCode == 0 && printedRaster == 12;
    size_t blackUnprinted = 0;
    if (draftComposite) {
        std::vector<std::tuple<int, int, int>> blackDots;
        for (auto& [key, range] : expected)
            if (std::get<0>(key) == 3) {
                // A minimum of 0 takes black out of the missing-dot check at the end; the test on
                // blackUnprinted below replaces it.
                range.first = 0;
                blackDots.push_back(key);
            }
        for (const auto& [plane, row, x] : blackDots) {
            bool throughColour = true;
            for (int m = 0; m < 3; ++m) {
                throughColour = throughColour && printed.dots.count({m, row, x});
                // Indexing creates a {0, 0} entry where the input had no colour dot. It then
                // becomes {0, 1}, so a colour dot under black is allowed but not required; an
                // existing {1, 1} is relaxed in the same way.
                auto& colour = expected[{m, row, x}];
                colour.first = std::min(colour.first, 0);
                colour.second = std::max(colour.second, 1);
            }
            // Black counts as printed if its own dot is there or all three colours are; one or two
            // colours do not suffice.
            if (!printed.dots.count({plane, row, x}) && !throughColour && ++blackUnprinted <= 5)
                ADD_FAILURE() << "black dot row " << row << " x " << x << " printed nowhere";
        }
    }
    // Starting from the unprinted black dots carries them into the final sum.
    size_t wrong = blackUnprinted, stray = 0;
    for (const auto& [key, count] : printed.dots) {
        auto it = expected.find(key);
        if (it == expected.end()) {
            // Only the first five of each kind are reported, but counting goes on, so the total at
            // the end is complete.
            if (++stray <= 5)
                ADD_FAILURE() << "stray dot plane " << std::get<0>(key) << " row " << std::get<1>(key)
                              << " x " << std::get<2>(key);
        } else if (count < it->second.first || count > it->second.second) {
            if (++wrong <= 5)
                ADD_FAILURE() << "dot plane " << std::get<0>(key) << " row " << std::get<1>(key) << " x "
                              << std::get<2>(key) << " printed " << count << " times";
        }
    }
    size_t missing = 0;
    // Dots printed too few times were counted in the loop above; this one adds those absent
    // altogether. Entries with a minimum of 0 are optional.
    for (const auto& [key, range] : expected)
        if (range.first > 0 && !printed.dots.count(key) && ++missing <= 5)
            ADD_FAILURE() << "missing dot plane " << std::get<0>(key) << " row " << std::get<1>(key) << " x "
                          << std::get<2>(key);
    EXPECT_EQ(stray + wrong + missing, 0u) << expected.size() << " expected dots";
}

// Trailing fields left out mean media size 0 and no scaling. A new row must differ from the others
// in some field, since the test name is built from the fields.
const Case kCases[] = {
    // Mode code 0.
    {0, 1, 1, 0, 0, 0},
    {0, 3, 1, 0, 0, 0},
    {0, 4, 1, 0, 0, 0},
    {0, 6, 1, 0, 0, 0},
    {0, 4, 1, 0, 0, 1},
    // Mode code 1, plain, photo document and media classes 1-3.
    {2, 1, 1, 0, 0, 0},
    {2, 3, 1, 0, 0, 0},
    {2, 3, 2, 0, 0, 0},
    {2, 4, 1, 0, 0, 0},
    {2, 4, 2, 0, 0, 0},
    {2, 6, 2, 0, 0, 0},
    {2, 3, 1, 0, 2, 0},
    {2, 4, 1, 0, 2, 0},
    {2, 1, 1, 0, 2, 0},
    {2, 1, 1, 0, 2, 2},
    {2, 3, 1, 2, 0, 0},
    {2, 3, 1, 1, 0, 0},
    {2, 3, 2, 2, 0, 0},
    {2, 3, 2, 3, 0, 0},
    {2, 4, 1, 1, 0, 0},
    {2, 4, 2, 3, 0, 0},
    {2, 6, 2, 2, 0, 0},
    {2, 6, 2, 1, 0, 0},
    {2, 1, 1, 2, 0, 0},
    {2, 1, 1, 3, 0, 0},
    // Mode codes 2, 4 and 9, models 0 and 1.
    {4, 1, 1, 0, 0, 0},
    {4, 3, 1, 0, 0, 0},
    {4, 4, 1, 0, 0, 0},
    {4, 6, 1, 0, 0, 0},
    {4, 4, 1, 0, 0, 1},
    {5, 1, 1, 0, 0, 0},
    {5, 3, 1, 0, 0, 0},
    {5, 4, 1, 0, 0, 0},
    {5, 6, 1, 0, 0, 0},
    {5, 1, 1, 0, 0, 1},
    {6, 1, 1, 0, 0, 0},
    {6, 3, 1, 0, 0, 0},
    {6, 4, 1, 0, 0, 0},
    {6, 6, 1, 0, 0, 0},
    {6, 4, 1, 0, 0, 1},
    // Envelopes without black ink, and scaled pages.
    {0, 4, 1, 0, 0, 0, 9},
    {2, 1, 1, 0, 0, 0, 9},
    {2, 4, 2, 0, 0, 0, 12},
    {4, 4, 1, 0, 0, 0, 9},
    {0, 3, 1, 0, 0, 0, 0, true},
    {2, 3, 2, 0, 0, 0, 0, true},
    {2, 6, 2, 0, 0, 0, 0, true},
    {4, 3, 1, 0, 0, 0, 0, true},
    {5, 6, 1, 0, 0, 0, 0, true},
    {2, 1, 1, 0, 0, 0, 0, true},
    // Mode code 10: six inks through the colour head.
    {4, 6, 1, 2, 0, 1},
};

INSTANTIATE_TEST_SUITE_P(AllModes, CoverageTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return Name(info.param); });

}  // namespace
