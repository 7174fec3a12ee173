/*
 * Checks how DerivePage turns the settings in a DVDATAREC into mode code, line width, raster type,
 * row limit and classes, with no document or output involved. The first test builds a fresh record
 * for each case. The second changes one record step by step, so earlier settings stay in force for
 * the later checks.
 */
#include <gtest/gtest.h>

#include "driver/formatter/Formatter_Document.h"

using namespace brisquel::formatter;

namespace {
// 2400 dots make 300 bytes per line before the width multiplier, so multiplier 4 gives 1200.
DVDATAREC Record(uint8_t quality, uint8_t planes, uint8_t bits) {
    DVDATAREC r{};
    r.bQuality = quality;
    r.bColorPlanes = planes;
    r.bBitsPerPixel = bits;
    r.wSwathWidth = 2400;
    return r;
}
}  // namespace

TEST(PageValues, ModeCodeWidthAndRasterType) {
    // Inputs come first, then the expected results. Model matters too: quality 4 with six planes
    // and media 2 gives mode code 10 for model 1 but 2 for model 3.
    struct Case {
        uint8_t quality, planes, bits, model, media;
        unsigned mode, multiplier, raster;
    } cases[] = {
        {0, 1, 1, 0, 0, 0, 1, 10},  {1, 3, 1, 0, 0, 0, 1, 10}, {0, 4, 1, 0, 0, 0, 1, 12},
        {0, 6, 1, 0, 0, 0, 1, 15},  {2, 3, 1, 0, 0, 1, 2, 11}, {2, 3, 2, 0, 0, 1, 2, 13},
        {2, 4, 2, 0, 0, 1, 2, 14},  {2, 6, 2, 0, 0, 1, 2, 20}, {2, 6, 1, 0, 0, 1, 2, 10},
        {7, 4, 1, 0, 0, 1, 2, 10},  {4, 4, 1, 0, 0, 2, 4, 12}, {3, 6, 1, 1, 2, 10, 4, 10},
        {4, 6, 1, 1, 2, 10, 4, 15}, {4, 6, 1, 3, 2, 2, 4, 15}, {5, 3, 1, 0, 0, 4, 8, 11},
        {6, 1, 1, 0, 0, 9, 16, 10},
    };
    for (const auto& c : cases) {
        DVDATAREC r = Record(c.quality, c.planes, c.bits);
        r.bPrinterModel = c.model;
        r.bMediaType = c.media;
        const Derived_Page d = DerivePage(r);
        EXPECT_EQ(d.modeCode, c.mode) << int(c.quality) << "/" << int(c.planes);
        EXPECT_EQ(d.widthMultiplier, c.multiplier) << int(c.quality);
        EXPECT_EQ(d.rasterType, c.raster) << int(c.quality) << "/" << int(c.planes) << "/" << int(c.bits);
        EXPECT_EQ(d.lineBytes, 2400u * c.multiplier / 8);
    }
}

TEST(PageValues, ClassesAndRowLimit) {
    DVDATAREC r = Record(2, 4, 1);
    r.dwBottomRasterLineNumber = 3000;
    EXPECT_EQ(DerivePage(r).rowLimit, 6000u);
    r.bScaledImage = 1;
    r.wExtraTop = 24;
    r.wExtraBottom = 24;
    // The extra rows are added before the doubling: (3000 + 24 + 24) * 2 = 6096.
    EXPECT_EQ(DerivePage(r).rowLimit, 6096u);
    r.bMediaSize = 20;
    EXPECT_EQ(DerivePage(r).sizeClass, 3u);
    EXPECT_EQ(DerivePage(r).rowLimit, 0u);
    const std::pair<uint8_t, unsigned> sizes[] = {{7, 1},  {35, 1},  {9, 2}, {28, 2}, {46, 2}, {253, 2},
                                                  {21, 3}, {254, 3}, {0, 0}, {18, 0}, {47, 0}};
    for (auto [size, cls] : sizes) {
        r.bMediaSize = size;
        EXPECT_EQ(DerivePage(r).sizeClass, cls) << int(size);
    }
    r.bMediaType = 6;
    EXPECT_EQ(DerivePage(r).mediaClass, 0u);
    r.bMediaType = 5;
    EXPECT_EQ(DerivePage(r).mediaClass, 5u);
    // 2404 / 8 = 300.5 is rounded up, so the last partial byte is counted.
    r.wSwathWidth = 2404;
    r.bQuality = 0;
    EXPECT_EQ(DerivePage(r).lineBytes, 301u);
}
