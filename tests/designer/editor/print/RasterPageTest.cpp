/*
 * Checks raster pages from settings to bytes. Options from a printer description end up in the
 * integer fields of the CUPS page header, and pages written through a callback into a memory
 * buffer are read back with the CUPS raster library to compare size, resolution, settings and
 * pixels. A last test covers the names made for custom media sizes.
 */
#include "designer/editor/print/RasterPageWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <QImage>

#include "designer/editor/print/CupsPrintBackend.h"
#include "driver/plugins/common/RasterSettings.h"
#include "tests/support/TempRoot.h"

namespace brisquel::designer {
namespace {

struct Buffer {
    std::vector<unsigned char> bytes;
    // Offset of the next byte to hand out; it never passes the size of bytes, because Take clamps
    // to what is left.
    std::size_t read = 0;
};

ssize_t Append(void* context, unsigned char* data, std::size_t length) {
    auto* b = static_cast<Buffer*>(context);
    b->bytes.insert(b->bytes.end(), data, data + length);
    return static_cast<ssize_t>(length);
}

// Returns 0 once the buffer is used up, which the raster library takes as the end of the stream
// and which ends the page loop.
ssize_t Take(void* context, unsigned char* data, std::size_t length) {
    auto* b = static_cast<Buffer*>(context);
    const std::size_t n = std::min(length, b->bytes.size() - b->read);
    std::memcpy(data, b->bytes.data() + b->read, n);
    b->read += n;
    return static_cast<ssize_t>(n);
}

std::filesystem::path Ppd() {
    return test::BuildDir() / "share" / "ppd" / "brisquel" / "qovas.ppd";
}

TEST(RasterPage, PpdSettingsAndChosenOptionsReachTheHeaderFieldsTheFilterReads) {
    if (!std::filesystem::exists(Ppd())) GTEST_SKIP() << "the printer's PPD is not built in this tree";
    using namespace driver::RasterInteger;
    const cups_page_header2_t defaults = RasterHeaderFromPpd(Ppd(), {});
    EXPECT_EQ(defaults.cupsInteger[QualitySelection], 1u);  // Normal
    EXPECT_EQ(defaults.cupsInteger[Monochrome], 0u);
    const cups_page_header2_t chosen =
        RasterHeaderFromPpd(Ppd(), {{"QovasQualityLevel", "2"}, {"QovasColorMode", "Black"}});
    EXPECT_EQ(chosen.cupsInteger[QualitySelection], 2u);
    EXPECT_EQ(chosen.cupsInteger[Monochrome], 1u);
    // Without a readable description the quality stays 0, which differs from the 1 that the
    // description sets by default.
    const cups_page_header2_t none = RasterHeaderFromPpd("/nonexistent.ppd", {});
    EXPECT_EQ(none.cupsInteger[QualitySelection], 0u);
}

TEST(RasterPage, PagesReadBackWithTheirPixelsSizeAndSettings) {
    cups_page_header2_t base = PlainRasterHeader();
    base.cupsInteger[driver::RasterInteger::QualitySelection] = 2;
    QImage page(30, 20, QImage::Format_RGB32);
    page.fill(qRgb(250, 10, 20));
    // One odd pixel in the bottom right corner reveals rows or columns written in the wrong order.
    page.setPixel(29, 19, qRgb(1, 2, 3));
    Buffer buffer;
    {
        RasterPageWriter writer(Append, &buffer, base);
        ASSERT_TRUE(writer.WritePage(page, 600, 300, nullptr));
        ASSERT_TRUE(writer.WritePage(page, 600, 300, nullptr));
    }
    cups_raster_t* raster = cupsRasterOpenIO(Take, &buffer, CUPS_RASTER_READ);
    ASSERT_NE(raster, nullptr);
    int pages = 0;
    cups_page_header2_t h;
    while (cupsRasterReadHeader2(raster, &h)) {
        ++pages;
        EXPECT_EQ(h.cupsWidth, 30u);
        EXPECT_EQ(h.cupsHeight, 20u);
        EXPECT_EQ(h.HWResolution[0], 600u);
        EXPECT_EQ(h.HWResolution[1], 300u);
        EXPECT_EQ(h.cupsColorSpace, CUPS_CSPACE_RGB);
        EXPECT_EQ(h.cupsBitsPerPixel, 24u);
        EXPECT_EQ(h.cupsInteger[driver::RasterInteger::QualitySelection], 2u);
        std::vector<unsigned char> line(h.cupsBytesPerLine);
        for (unsigned y = 0; y < h.cupsHeight; ++y)
            ASSERT_EQ(cupsRasterReadPixels(raster, line.data(), h.cupsBytesPerLine), h.cupsBytesPerLine);
        // After the loop, line holds the last row, y = 19. Its final 6 bytes are two RGB pixels of
        // 3 bytes: the fill colour at x = 28 and the odd pixel at x = 29.
        EXPECT_EQ(std::vector<unsigned char>(line.end() - 6, line.end()),
                  (std::vector<unsigned char>{250, 10, 20, 1, 2, 3}));
    }
    cupsRasterClose(raster);
    EXPECT_EQ(pages, 2);
    // The stream is the compressed form (sync word "RaS2" in either byte order).
    ASSERT_GE(buffer.bytes.size(), 4u);
    const std::string sync(buffer.bytes.begin(), buffer.bytes.begin() + 4);
    EXPECT_TRUE(sync == "RaS2" || sync == "2SaR") << sync;
}

TEST(RasterPage, CustomMediaIsThePwgSelfDescribingName) {
    // 4.72 inches times 25.4 is 119.888, rounded to 119.89 mm; the 4 by 6 size below keeps its
    // inches.
    EXPECT_EQ(CupsPrintBackend::CustomMediaName(4.72, 4.72), "custom_119.89x119.89mm_119.89x119.89mm");
    EXPECT_EQ(CupsPrintBackend::CustomMediaName(4, 6), "custom_4x6in_4x6in");
}

}  // namespace
}  // namespace brisquel::designer
