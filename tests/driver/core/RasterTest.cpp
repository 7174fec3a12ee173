/*
 * Tests the path of an input row towards a printed line. Resolution_Scaler spreads extra rows and
 * columns over a scaled page by repeating one in every interval, Raster picks the mode, planes and
 * halftone module from its setup and renders rows put into it, and Inked_Bytes finds the byte
 * range worth sending. Raster keeps its row between calls, so the line test clears it before
 * reusing the object.
 */
#include <gtest/gtest.h>

#include "driver/core/Raster.h"
#include "driver/core/Resolution_Scaler.h"

namespace brisquel::core {
namespace {

TEST(ResolutionScaler, IntervalsRoundHalfDown) {
    Resolution_Scaler s;
    // The first and fourth arguments are extra rows, the second and third extra columns, and each
    // pair is summed before dividing. An interval rounds up only when the remainder exceeds half
    // the divisor, so 15 out of 94 leaves it at 30.
    s.Setup(47, 47, 47, 47, 2835, 95 * 10, 2944, 1);
    EXPECT_EQ(s.Column_Interval(), 30u);  // 2835 / 94 = 30 remainder 15
    EXPECT_EQ(s.Row_Interval(), 10u);     // 950 / 94 = 10 remainder 10
    s.Setup(5, 0, 0, 5, 100, 95, 112, 1);
    EXPECT_EQ(s.Row_Interval(), 9u);  // 95 / 10: remainder 5 is not above 5
    // Without extra rows or columns the divisor would be zero, so the interval becomes the full
    // height or width.
    s.Setup(0, 0, 0, 0, 100, 50, 112, 1);
    EXPECT_EQ(s.Column_Interval(), 100u);  // no extra columns: the width itself
    EXPECT_EQ(s.Row_Interval(), 50u);
}

TEST(ResolutionScaler, RowsMapAndDuplicateEveryInterval) {
    Resolution_Scaler s;
    s.Setup(1, 0, 0, 1, 100, 60, 112, 1);  // row interval 30
    bool dup = false;
    EXPECT_EQ(s.Map_Row(28, dup), 28u);
    EXPECT_FALSE(dup);
    // Row 29 closes the first interval of 30 and fills output rows 29 and 30, which is why row 30
    // lands on 31.
    EXPECT_EQ(s.Map_Row(29, dup), 29u);
    EXPECT_TRUE(dup);
    EXPECT_EQ(s.Map_Row(30, dup), 31u);
    EXPECT_FALSE(dup);
}

TEST(ResolutionScaler, ExpandDoublesOneColumnPerIntervalAndStaysInside) {
    Resolution_Scaler s;
    // W = 2850 with 47 + 47 extra columns: interval 30 doubles 95 columns, one more than the
    // 2944 padded columns hold.
    s.Setup(0, 47, 47, 0, 2850, 10, 2944, 2);
    ASSERT_EQ(s.Column_Interval(), 30u);
    // Sixteen guard bytes follow the two planes to catch a write past the end. The planes lie 2850
    // bytes apart in the source but 2944 apart in the destination.
    std::vector<uint8_t> source(2 * 2850), destination(2 * 2944 + 16, 0xEE);
    // Neighbouring samples differ and none is zero, so a column that is shifted or left out cannot
    // pass unnoticed.
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(1 + i % 200);
    s.Expand_Row(source.data(), 0, 2850, destination.data());
    for (int k = 0; k < 2; ++k) {
        const uint8_t* d = destination.data() + k * 2944;
        const uint8_t* src = source.data() + k * 2850;
        EXPECT_EQ(d[28], src[28]);
        EXPECT_EQ(d[29], src[29]);
        EXPECT_EQ(d[30], src[29]);  // column 29 written twice
        EXPECT_EQ(d[31], src[30]);
        // By column 2849 there have been 94 doublings, which puts it at 2849 + 94 = 2943. A second
        // copy from plane 0 would overwrite the first byte of plane 1.
        EXPECT_EQ(d[2943], src[2849]);  // its second copy would lie past the padded width
    }
    for (size_t i = 2 * 2944; i < destination.size(); ++i) EXPECT_EQ(destination[i], 0xEE) << i;

    std::vector<uint8_t> blank(2 * 2944, 0x11);
    // A row of zero length writes nothing at all; it does not blank the destination.
    s.Expand_Row(source.data(), 0, 0, blank.data());
    EXPECT_EQ(blank, std::vector<uint8_t>(2 * 2944, 0x11));
}

// Builds a setup for a strip 0.16 inch wide: 48 pixels at 300 dpi, 96 at 600. The product is
// computed in int, as 4800 * 16 = 76800 would not fit sixteen bits, while the result of 768 does.
// Callers that need a certain algorithm set it before constructing the Raster.
Raster_Setup Setup_For(Inkset ink, uint16_t in, uint16_t out, Print_Quality q, Media_Type media,
                       Document_Type doc) {
    Raster_Setup s;
    s.inkset = ink;
    s.inputResolution = in;
    s.outputResolution = out;
    s.quality = q;
    s.mediaType = media;
    s.documentType = doc;
    s.inputWidth = static_cast<uint16_t>(in * 16 / 100);
    s.paddedWidth = s.inputWidth;
    s.outputWidth = static_cast<uint16_t>(out * 16 / 100);
    s.right = 2400;
    return s;
}

TEST(Raster, ModesPlanesVariantAndAlgorithm) {
    struct Case {
        Inkset ink;
        uint16_t in, out;
        Print_Quality q;
        Media_Type media;
        Document_Type doc;
        Halftone_Algorithm algorithm;
        uint32_t mode, planes, variant;
        uint32_t moduleAlgorithm;
    };
    // The two 600 by 600 CMY rows differ only in document type, which alone decides between mode
    // 11 and mode 0. Three inks take six planes in modes 0, 10 and 11 but three in mode 6. Speed
    // diffusion is kept in mode 5 and becomes quality diffusion in mode 8.
    const Case cases[] = {
        {CMY, 300, 300, Draft, Plain_paper, PHOTO, Automatic_Algorithm, 6, 3, 1, halftone::kBayerMatrix},
        {CMY, 300, 600, Draft, Glossy_paper, PHOTO, Automatic_Algorithm, 10, 6, 1,
         halftone::kQualityDiffusion},
        {CMY, 600, 600, Normal, Plain_paper, GRAPHIC, Automatic_Algorithm, 11, 6, 1,
         halftone::kQualityDiffusion},
        {CMY, 600, 600, Normal, Plain_paper, PHOTO, Automatic_Algorithm, 0, 6, 1,
         halftone::kQualityDiffusion},
        {CMYK, 600, 2400, Best, Plain_paper, PHOTO, Speed_Diffusion_Algorithm, 5, 4, 3,
         halftone::kSpeedDiffusion},
        {CMYKcm, 600, 4800, Best, Glossy_paper, PHOTO, Speed_Diffusion_Algorithm, 8, 6, 1,
         halftone::kQualityDiffusion},
        {Black, 600, 1200, Presentation, Plain_paper, PHOTO, Cluster_Matrix_Algorithm, 3, 1, 1,
         halftone::kQualityDiffusion},
    };
    for (const auto& c : cases) {
        Raster_Setup s = Setup_For(c.ink, c.in, c.out, c.q, c.media, c.doc);
        s.algorithm = c.algorithm;
        Raster raster(s);
        EXPECT_EQ(raster.Raster_Mode(), c.mode) << c.in << "/" << c.out;
        EXPECT_EQ(raster.Planes(), c.planes) << c.in << "/" << c.out;
        EXPECT_EQ(raster.Module().Variant, c.variant) << c.in << "/" << c.out;
        EXPECT_EQ(raster.Module().Algorithm, c.moduleAlgorithm) << c.in << "/" << c.out;
    }
}

TEST(Raster, LineIsTrimmedToItsInkedBytes) {
    Raster_Setup s = Setup_For(Black, 300, 300, Draft, Plain_paper, PHOTO);
    s.algorithm = Bayer_Matrix_Algorithm;
    Raster raster(s);
    std::vector<uint8_t> row(s.inputWidth, 0);
    row[17] = 255;
    row[40] = 255;
    const uint8_t* planes[1] = {row.data()};
    raster.Put_Row(0, static_cast<uint32_t>(row.size()), planes);
    raster.Render_Line(0);
    // Pixel 17 lies in byte 17 / 8 = 2 and pixel 40 in byte 5. The end is exclusive, hence 6. A
    // blank line reports 0 for both.
    EXPECT_EQ(raster.X_Start(), 2);
    EXPECT_EQ(raster.X_End(), 6);
    raster.Clear_Line();
    raster.Render_Line(1);
    EXPECT_EQ(raster.X_Start(), 0);
    EXPECT_EQ(raster.X_End(), 0);
    // Copies start at X and stop at the row's end; X at or past the width copies nothing.
    raster.Put_Row(20, 100, planes);
    raster.Render_Line(0);
    EXPECT_EQ(raster.X_Start(), (20 + 17) / 8);
    raster.Clear_Line();
    raster.Put_Row(s.inputWidth, 4, planes);
    raster.Render_Line(0);
    EXPECT_EQ(raster.X_End(), 0);
}

TEST(Raster, InkedBytesOfAllPlanes) {
    struct Case {
        const char* name;
        uint32_t lineBytes;
        std::vector<uint32_t> plane0, plane1;  // inked byte positions
        // The range is half open, and a fully blank line gives the line length for both ends. The
        // end may exceed the last inked byte: with a blank first plane and ink at byte 5 of the
        // second, it stays at 20.
        uint32_t first, last;
    };
    const Case cases[] = {
        {"blank", 20, {}, {}, 20, 20},
        {"first byte only", 20, {0}, {}, 0, 1},
        {"second plane starts earlier", 20, {9, 17}, {3}, 3, 18},
        {"second plane ends at the last byte", 20, {8}, {19}, 8, 20},
        {"across a word boundary", 20, {7, 8}, {}, 7, 9},
        {"blank first plane keeps the end at the line's end", 20, {}, {5}, 5, 20},
        {"line shorter than a word", 3, {2}, {}, 2, 3},
        {"long blank runs", 40, {33}, {17}, 17, 34},
        {"blank runs of many vectors", 100, {70, 71}, {45, 30}, 30, 72},
        {"ink in the last vector only", 100, {99}, {}, 99, 100},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> lines(2 * c.lineBytes, 0);
        // One bit per byte is enough to count as ink, and the two planes use different bits.
        for (uint32_t at : c.plane0) lines[at] = 0x10;
        for (uint32_t at : c.plane1) lines[c.lineBytes + at] = 0x01;
        const Byte_Range r = Inked_Bytes(lines.data(), 2, c.lineBytes);
        EXPECT_EQ(r.first, c.first) << c.name;
        EXPECT_EQ(r.last, c.last) << c.name;
    }
}

}  // namespace
}  // namespace brisquel::core
